#include "metering/pass/commit_points.h"

#include "llvm/IR/Function.h"
#include "llvm/IR/InstrTypes.h"
#include "llvm/IR/IntrinsicInst.h"
#include "metering/pass/allocator_calls.h"

using namespace llvm;

namespace metering {
namespace {

// A function defined in this module is metered and commits at its returns,
// whatever its attributes say. A callee that unwinds would run the
// personality routine, module code, before any landing pad of the caller.
bool never_runs_module_code(const CallBase& call) {
  const Function* callee = call.getCalledFunction();
  if (callee == nullptr || !callee->isDeclaration()) return false;
  if (allocator_call_of(call)) return true;
  return callee->hasFnAttribute(Attribute::NoCallback) && call.doesNotThrow();
}

}  // namespace

bool may_commit(const Instruction& instruction) {
  const auto* call = dyn_cast<CallBase>(&instruction);
  if (call == nullptr || isa<IntrinsicInst>(call) || call->isInlineAsm()) return false;
  return !never_runs_module_code(*call);
}

}  // namespace metering
