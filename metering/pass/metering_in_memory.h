// The plain form of the metering: every metered block (and every exit
// charge) updates the thread-locals itself, with nothing pending.
#pragma once

#include "metering/pass/runtime_symbols.h"

namespace metering {

// Adds `cost` to the fuel counter and folds `constant` into the signature
// before `before`.
void meter_block_in_memory(const Runtime& runtime, llvm::Instruction* before, llvm::Value* cost, llvm::Value* constant);

}  // namespace metering
