// Small blocks of the host allocator, packed in slabs by size class.
//
// A formula's records are millions of blocks of a few bytes (a clause of
// three literals is 12 bytes), and the C library's allocator gives each at
// least 32 bytes: at a million variables that is 80 MB more than the clauses
// hold, in every copy. Here a block takes its size rounded up to 4 bytes and
// to its alignment, at least 8. The release states the block's size and
// alignment, so its class is known without a header.
#pragma once

#include <cstdint>

namespace host {

// Whether a block of this size and alignment is one of the small blocks.
bool is_small_block(uint64_t size, uint64_t alignment);
// A small block, or null when no memory is left.
void* allocate_small_block(uint64_t size, uint64_t alignment);
// Gives back a block from `allocate_small_block` with the same size and
// alignment; its slot is reused by the next block of its class.
void release_small_block(void* block, uint64_t size, uint64_t alignment);

}  // namespace host
