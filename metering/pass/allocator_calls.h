// The calls of the process allocator that the module imports: the sites of
// the memory accounting, and calls that never run module code.
#pragma once

#include <optional>

namespace llvm {
class CallBase;
}

namespace metering {

enum class AllocatorCall { allocate, reallocate, release };

// What `call` asks of the imported allocator, by the callee's name and
// signature (`host_allocate`, `host_allocate_zeroed`, `host_reallocate`,
// `host_release`); nothing for any other call.
std::optional<AllocatorCall> allocator_call_of(const llvm::CallBase& call);

}  // namespace metering
