// Memory accounting at the call sites of the imported allocator.
//
// Immediately before each call of host_allocate, host_allocate_zeroed,
// host_reallocate and host_release the site updates the exported counters,
// each step one relaxed atomic operation, in this order:
//   allocation of n:   previous = current += n; total += n; raise peak to previous
//   reallocation o->s: d = s - o; previous = current += d; total += max(d, 0);
//                      raise peak to previous
//   release of n:      current += -n
// The peak is raised by a compare-and-store loop to the usage as it stood
// before this site's bytes. Nothing is rolled back when the allocator then
// fails.
//
// The sites only account; they never decide. The module's code never asks
// the allocator for 0 bytes and never reallocates a block of size 0 (its
// heap helpers and growable arrays allocate afresh instead), so the rules
// for those sizes hold without a test here.
#include <optional>

#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "metering/pass/allocator_calls.h"
#include "metering/pass/metering_pass.h"

using namespace llvm;

namespace metering {
namespace {

constexpr const char* memory_mark = "metering.memory";

struct Counters {
  IntegerType* word;
  Constant* current;
  Constant* total;
  Constant* peak;
};

Counters declare_counters(Module& module) {
  IntegerType* word = Type::getInt64Ty(module.getContext());
  // Exported from the metering runtime, so reached through the global
  // offset table: a hidden reference would hide the export.
  return {word, module.getOrInsertGlobal("__curr_memory_usage", word),
          module.getOrInsertGlobal("__total_memory_usage", word), module.getOrInsertGlobal("__max_memory_usage", word)};
}

template <typename InstructionType>
InstructionType* marked(InstructionType* instruction) {
  instruction->setMetadata(memory_mark, MDNode::get(instruction->getContext(), {}));
  return instruction;
}

Value* add_to(IRBuilder<>& builder, Constant* counter, Value* amount) {
  return marked(builder.CreateAtomicRMW(AtomicRMWInst::Add, counter, amount, MaybeAlign(8), AtomicOrdering::Monotonic));
}

// Raises the peak to `previous` (signed), then falls through to `call`:
//   head:  seen0 = load atomic peak; br check
//   check: seen = phi [seen0, head], [observed, store]; previous > seen ? store : done
//   store: cmpxchg peak, seen, previous; stored ? done : check
//   done:  call ...
void raise_peak(IRBuilder<>& builder, const Counters& counters, Value* previous, CallBase& call) {
  BasicBlock* head = call.getParent();
  Function& function = *head->getParent();
  LLVMContext& context = function.getContext();
  BasicBlock* done = head->splitBasicBlock(&call, "metering.peak.done");
  BasicBlock* check = BasicBlock::Create(context, "metering.peak.check", &function, done);
  BasicBlock* store = BasicBlock::Create(context, "metering.peak.store", &function, done);

  head->getTerminator()->eraseFromParent();
  builder.SetInsertPoint(head);
  LoadInst* initial = marked(builder.CreateAlignedLoad(counters.word, counters.peak, Align(8)));
  initial->setAtomic(AtomicOrdering::Monotonic);
  BranchInst* into_check = marked(builder.CreateBr(check));
  // The plan's marks (the block's figures ride elsewhere) stay with its
  // first part too, where a reader looks for the block's own metering.
  for (const char* kind : {"metering.merged", "metering.at.exits"})
    if (MDNode* plan_mark = done->getTerminator()->getMetadata(kind)) into_check->setMetadata(kind, plan_mark);

  builder.SetInsertPoint(check);
  PHINode* seen = marked(builder.CreatePHI(counters.word, 2, "metering.peak.seen"));
  Value* higher = marked(cast<Instruction>(builder.CreateICmpSGT(previous, seen)));
  marked(builder.CreateCondBr(higher, store, done));

  builder.SetInsertPoint(store);
  AtomicCmpXchgInst* exchange = marked(builder.CreateAtomicCmpXchg(
      counters.peak, seen, previous, MaybeAlign(8), AtomicOrdering::Monotonic, AtomicOrdering::Monotonic));
  Value* observed = marked(cast<Instruction>(builder.CreateExtractValue(exchange, 0)));
  Value* stored = marked(cast<Instruction>(builder.CreateExtractValue(exchange, 1)));
  marked(builder.CreateCondBr(stored, done, check));

  seen->addIncoming(initial, head);
  seen->addIncoming(observed, store);
}

void account(CallBase& call, AllocatorCall kind, const Counters& counters) {
  IRBuilder<> builder(&call);
  switch (kind) {
    case AllocatorCall::allocate: {
      Value* size = call.getArgOperand(0);
      Value* previous = add_to(builder, counters.current, size);
      add_to(builder, counters.total, size);
      raise_peak(builder, counters, previous, call);
      break;
    }
    case AllocatorCall::reallocate: {
      Value* old_size = call.getArgOperand(1);
      Value* new_size = call.getArgOperand(3);
      Value* change = builder.CreateSub(new_size, old_size, "metering.change");
      if (auto* instruction = dyn_cast<Instruction>(change)) marked(instruction);
      Value* previous = add_to(builder, counters.current, change);
      Value* grows = builder.CreateICmpSGT(change, ConstantInt::get(counters.word, 0));
      if (auto* instruction = dyn_cast<Instruction>(grows)) marked(instruction);
      Value* growth = builder.CreateSelect(grows, change, ConstantInt::get(counters.word, 0));
      if (auto* instruction = dyn_cast<Instruction>(growth)) marked(instruction);
      add_to(builder, counters.total, growth);
      raise_peak(builder, counters, previous, call);
      break;
    }
    case AllocatorCall::release: {
      Value* released = builder.CreateNeg(call.getArgOperand(1), "metering.released");
      if (auto* instruction = dyn_cast<Instruction>(released)) marked(instruction);
      add_to(builder, counters.current, released);
      break;
    }
  }
}

}  // namespace

bool accountAllocatorCalls(Function& function) {
  SmallVector<std::pair<CallBase*, AllocatorCall>, 8> sites;
  for (BasicBlock& block : function)
    for (Instruction& instruction : block)
      if (auto* call = dyn_cast<CallBase>(&instruction))
        if (std::optional<AllocatorCall> kind = allocator_call_of(*call)) sites.push_back({call, *kind});
  if (sites.empty()) return false;
  const Counters counters = declare_counters(*function.getParent());
  for (auto& [call, kind] : sites) account(*call, kind, counters);
  return true;
}

}  // namespace metering
