// The pending figures held in registers: a function's fuel and signature
// since the last flush live in two local slots, promoted to registers once
// the function is instrumented, and reach the thread-locals only at its
// flush points (calls that may commit, resumes, returns). With offsets,
// what is pending at a point differs from the exact figures by a constant
// fixed for that point (offset_plan.h), which each flush takes off.
#pragma once

#include <cstdint>

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/IRBuilder.h"
#include "metering/pass/offset_plan.h"
#include "metering/pass/runtime_symbols.h"
#include "metering/pass/signature_constants.h"

namespace metering {

class PendingInRegisters {
 public:
  // `start` is the entry block's metering point; the slots start at 0 there.
  PendingInRegisters(llvm::Function& function, const Runtime& runtime, llvm::Instruction* start,
                     SignatureWidening widening);

  // Adds a block's cost and folds its constant, before `before`.
  void meter_block(llvm::Instruction* before, uint64_t cost, uint64_t constant);

  // Adds figures computed at run time (a loop's charge at an exit).
  void meter_exit(llvm::Instruction* before, llvm::Value* cost, llvm::Value* constant);

  // Adds the pending figures less the offsets of this point to the
  // thread-locals and leaves the offsets of the point after it pending
  // (both 0 without offsets: the figures are cleared).
  void flush(llvm::Instruction* before, const FlushOffsets& offsets);

  // The flush before a call inside loops charged at their exits: the
  // figures of those loops so far (`fuel`, `signature`) go out with the
  // rest, and stay pending as a credit, -fuel and signature again, which
  // the charge at the next call or at the exit cancels.
  void flush_with_credit(llvm::Instruction* before, llvm::Value* fuel, llvm::Value* signature,
                         const FlushOffsets& offsets);

  // Promotes the slots, drops the flushes that turned out to add nothing
  // (a call right after another call or at the top of a function) and
  // folds the constants of those that read a constant.
  void finish(llvm::Function& function);

 private:
  // A flush's inserted instructions in order; `first` reads the pending
  // value as its operand `pending_operand`, from which `offset` is taken
  // by `operation` (the inverse of addition, or exclusive-or).
  struct Flush {
    llvm::Instruction* first;
    unsigned pending_operand;
    llvm::Instruction::BinaryOps operation;
    uint64_t offset;
    llvm::SmallVector<llvm::Instruction*, 8> inserted;
  };

  static void fold_constant_flushes(llvm::Function& function);
  llvm::Value* widen(llvm::IRBuilder<>& builder, llvm::Value* pending,
                     llvm::SmallVector<llvm::Instruction*, 8>& inserted);
  void flush_one(llvm::IRBuilder<>& builder, llvm::AllocaInst* slot, llvm::Constant* counter,
                 llvm::Instruction::BinaryOps operation, bool widened, uint64_t offset, llvm::Value* remaining);

  const Runtime& runtime_;
  SignatureWidening widening_;
  llvm::AllocaInst* fuel_;
  llvm::AllocaInst* signature_;
  llvm::SmallVector<Flush, 16> flushes_;
};

}  // namespace metering
