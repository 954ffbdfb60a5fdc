/*
 * Recognises calls of the process allocator in two steps: the callee's name picks the kind and the
 * expected argument count, then the operands that hold sizes must be 64-bit integers. A function
 * that shares only the name yields nothing.
 */
#include "metering/pass/allocator_calls.h"

#include "llvm/IR/Function.h"
#include "llvm/IR/InstrTypes.h"

using namespace llvm;

namespace metering {

std::optional<AllocatorCall> allocator_call_of(const CallBase& call) {
  // Null for an indirect call, whose target is no known function.
  const auto* callee = dyn_cast<Function>(call.getCalledOperand()->stripPointerCasts());
  if (callee == nullptr) return std::nullopt;
  const StringRef name = callee->getName();
  std::optional<AllocatorCall> kind;
  unsigned arguments = 0;
  if (name == "host_allocate" || name == "host_allocate_zeroed") {
    kind = AllocatorCall::allocate;
    arguments = 2;
  } else if (name == "host_reallocate") {
    kind = AllocatorCall::reallocate;
    arguments = 4;
  } else if (name == "host_release") {
    kind = AllocatorCall::release;
    arguments = 3;
  }
  // Checked before any operand is fetched, so that index 3 of a reallocation exists.
  if (!kind || call.arg_size() != arguments) return std::nullopt;
  const unsigned size_argument = *kind == AllocatorCall::reallocate ? 3 : *kind == AllocatorCall::release ? 1 : 0;
  if (!call.getArgOperand(size_argument)->getType()->isIntegerTy(64)) return std::nullopt;
  if (*kind == AllocatorCall::reallocate && !call.getArgOperand(1)->getType()->isIntegerTy(64)) return std::nullopt;
  return kind;
}

}  // namespace metering
