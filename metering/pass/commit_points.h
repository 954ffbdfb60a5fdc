// Where a metered function's pending figures must be in the thread-locals:
// before every instruction that may lead to a commit before it returns.
#pragma once

namespace llvm {
class Instruction;
}

namespace metering {

// A call or invoke that may run module code, and so a commit, before it
// returns. Intrinsics and inline assembly never do. Nor does a call of a
// function defined outside this module that never calls back into it and
// never unwinds: declared `nocallback` (clang's `leaf`) and `nounwind`, or
// one of the imported allocator's four entry points, which return to their
// caller, with null on failure, and run nothing of the module. The pending
// figures stay in registers across such a call (an invoke's landing pad,
// never reached from it, takes them as they stand), and a loop whose only
// calls are of that kind is a loop that calls nothing.
bool may_commit(const llvm::Instruction& instruction);

}  // namespace metering
