#include "metering/pass/pending_in_registers.h"

#include "llvm/Analysis/ConstantFolding.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/Module.h"
#include "llvm/Transforms/Utils/PromoteMemToReg.h"

using namespace llvm;

namespace metering {

PendingInRegisters::PendingInRegisters(Function& function, const Runtime& runtime, Instruction* start,
                                       SignatureWidening widening)
    : runtime_(runtime), widening_(widening) {
  BasicBlock& entry = function.getEntryBlock();
  IRBuilder<> builder(&entry, entry.begin());
  fuel_ = builder.CreateAlloca(runtime.word, nullptr, "metering.fuel.pending");
  signature_ = builder.CreateAlloca(runtime.word, nullptr, "metering.signature.pending");
  builder.SetInsertPoint(start);
  builder.CreateStore(ConstantInt::get(runtime.word, 0), fuel_);
  builder.CreateStore(ConstantInt::get(runtime.word, 0), signature_);
}

void PendingInRegisters::meter_block(Instruction* before, uint64_t cost, uint64_t constant) {
  meter_exit(before, ConstantInt::get(runtime_.word, cost), ConstantInt::get(runtime_.word, constant));
}

void PendingInRegisters::meter_exit(Instruction* before, Value* cost, Value* constant) {
  IRBuilder<> builder(before);
  Value* fuel = builder.CreateAdd(builder.CreateLoad(runtime_.word, fuel_), cost);
  mark(cast<Instruction>(fuel), fuel_mark);
  builder.CreateStore(fuel, fuel_);
  Value* signature = builder.CreateXor(builder.CreateLoad(runtime_.word, signature_), constant);
  mark(cast<Instruction>(signature), signature_mark);
  builder.CreateStore(signature, signature_);
}

void PendingInRegisters::flush(Instruction* before, const FlushOffsets& offsets) {
  IRBuilder<> builder(before);
  flush_one(builder, fuel_, runtime_.fuel, Instruction::Add, false, offsets.before.fuel,
            ConstantInt::get(runtime_.word, offsets.after.fuel));
  flush_one(builder, signature_, runtime_.signature, Instruction::Xor, !widening_.identity(), offsets.before.signature,
            ConstantInt::get(runtime_.word, offsets.after.signature));
}

void PendingInRegisters::flush_with_credit(Instruction* before, Value* fuel, Value* signature,
                                           const FlushOffsets& offsets) {
  IRBuilder<> builder(before);
  auto add_marked = [&](AllocaInst* slot, Instruction::BinaryOps operation, Value* part) {
    auto* combined = cast<Instruction>(builder.CreateBinOp(operation, builder.CreateLoad(runtime_.word, slot), part));
    mark(combined, flush_mark);
    builder.CreateStore(combined, slot);
  };
  add_marked(fuel_, Instruction::Add, fuel);
  add_marked(signature_, Instruction::Xor, signature);
  Value* credit = builder.CreateSub(ConstantInt::get(runtime_.word, offsets.after.fuel), fuel);
  flush_one(builder, fuel_, runtime_.fuel, Instruction::Add, false, offsets.before.fuel, credit);
  Value* again = offsets.after.signature == 0
                     ? signature
                     : builder.CreateXor(signature, ConstantInt::get(runtime_.word, offsets.after.signature));
  flush_one(builder, signature_, runtime_.signature, Instruction::Xor, !widening_.identity(), offsets.before.signature,
            again);
}

void PendingInRegisters::finish(Function& function) {
  DominatorTree dominators(function);
  PromoteMemToReg({fuel_, signature_}, dominators);
  for (Flush& flush : flushes_) {
    auto* pending = dyn_cast<ConstantInt>(flush.first->getOperand(flush.pending_operand));
    if (pending == nullptr) continue;
    const uint64_t value = pending->getZExtValue();
    if ((flush.operation == Instruction::Add ? value - flush.offset : value ^ flush.offset) != 0) continue;
    for (auto it = flush.inserted.rbegin(); it != flush.inserted.rend(); ++it) (*it)->eraseFromParent();
  }
  fold_constant_flushes(function);
}

// Where the promotion left a flush reading a constant (the pending
// figures at a point that only constants reach), its offset and widening
// fold into the constant it adds, in program order so that each folded
// value feeds the next.
void PendingInRegisters::fold_constant_flushes(Function& function) {
  const DataLayout& layout = function.getParent()->getDataLayout();
  for (BasicBlock& block : function)
    for (Instruction& instruction : make_early_inc_range(block)) {
      if (!instruction.getMetadata(flush_mark)) continue;
      Constant* folded = ConstantFoldInstruction(&instruction, layout);
      if (folded == nullptr) continue;
      instruction.replaceAllUsesWith(folded);
      instruction.eraseFromParent();
    }
}

// pending ^ rotl(pending, a) ^ rotl(pending, b): the widening applied to
// everything the blocks folded in since the last flush.
Value* PendingInRegisters::widen(IRBuilder<>& builder, Value* pending, SmallVector<Instruction*, 8>& inserted) {
  auto rotate = [&](unsigned amount) {
    CallInst* rotated = builder.CreateIntrinsic(Intrinsic::fshl, {runtime_.word},
                                                {pending, pending, ConstantInt::get(runtime_.word, amount)});
    mark(rotated, flush_mark);
    inserted.push_back(rotated);
    return rotated;
  };
  Value* first = rotate(widening_.a);
  Value* second = rotate(widening_.b);
  auto* partial = cast<Instruction>(builder.CreateXor(pending, first));
  mark(partial, flush_mark);
  inserted.push_back(partial);
  auto* widened = cast<Instruction>(builder.CreateXor(partial, second));
  mark(widened, flush_mark);
  inserted.push_back(widened);
  return widened;
}

// Adds what is pending less `offset` (subtracted for the fuel, folded
// for the signature) to `counter`, and leaves `remaining` pending.
void PendingInRegisters::flush_one(IRBuilder<>& builder, AllocaInst* slot, Constant* counter,
                                   Instruction::BinaryOps operation, bool widened, uint64_t offset, Value* remaining) {
  Value* pending = builder.CreateLoad(runtime_.word, slot);
  Flush flush;
  flush.operation = operation;
  flush.offset = offset;
  Value* exact = pending;
  if (offset != 0) {
    auto* adjusted =
        cast<Instruction>(builder.CreateBinOp(operation == Instruction::Add ? Instruction::Sub : Instruction::Xor,
                                              pending, ConstantInt::get(runtime_.word, offset)));
    mark(adjusted, flush_mark);
    flush.inserted.push_back(adjusted);
    exact = adjusted;
  }
  Value* contribution = widened ? widen(builder, exact, flush.inserted) : exact;
  LoadInst* current = load_counter(builder, runtime_, counter);
  auto* combined = cast<BinaryOperator>(builder.CreateBinOp(operation, current, contribution));
  mark(combined, flush_mark);
  StoreInst* store = store_counter(builder, runtime_, combined, counter);
  builder.CreateStore(remaining, slot);
  if (!flush.inserted.empty()) {
    flush.first = flush.inserted.front();
    flush.pending_operand = 0;
  } else {
    flush.first = combined;
    flush.pending_operand = 1;
  }
  flush.inserted.push_back(current);
  flush.inserted.push_back(combined);
  flush.inserted.push_back(store);
  flushes_.push_back(std::move(flush));
}

}  // namespace metering
