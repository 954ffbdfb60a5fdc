// The process allocator for the fuzz targets, which run the module's code
// in-process. Besides allocating on malloc it keeps a ledger of every live
// block, so a target can tell that a call gave back everything it took, and
// it stops the program when a block is released or reallocated with a size
// or alignment other than the one it was allocated with (the sanitizers
// cannot see that: the C library's free takes no size).
#pragma once

#include <cstdint>

namespace checked_heap {

struct Totals {
  uint64_t live_blocks = 0;
  uint64_t live_bytes = 0;
};

Totals totals();

// Stops the program with `what` on standard error.
[[noreturn]] void fail(const char* what);

}  // namespace checked_heap
