/*
 * Emits two load, modify and store sequences ahead of a given instruction, fuel by addition and
 * signature by exclusive-or.
 */
#include "metering/pass/metering_in_memory.h"

#include "llvm/IR/Instructions.h"

using namespace llvm;

namespace metering {

void meter_block_in_memory(const Runtime& runtime, Instruction* before, Value* cost, Value* constant) {
  IRBuilder<> builder(before);
  Value* fuel = builder.CreateAdd(load_counter(builder, runtime, runtime.fuel), cost);
  // The cast holds only while the builder returns an instruction, not a folded constant.
  mark(cast<Instruction>(fuel), fuel_mark);
  store_counter(builder, runtime, fuel, runtime.fuel);
  Value* signature = builder.CreateXor(load_counter(builder, runtime, runtime.signature), constant);
  mark(cast<Instruction>(signature), signature_mark);
  store_counter(builder, runtime, signature, runtime.signature);
}

}  // namespace metering
