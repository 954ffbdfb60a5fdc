// Block metering and commit points.
//
// Every executed block of a metered function adds its cost to the thread's
// fuel counter and folds its constant into the thread's signature; every
// return commits both through __commit_tls. The thread-locals are read only
// by __commit_tls, so by default a function keeps its pending figures in two
// local values (registers, after promotion) and adds them to the
// thread-locals only where someone could look: before each call or invoke
// that may run module code (commit_points.h), each resume and each return.
// By default what is pending carries offsets fixed at
// build time, along a spanning forest of the blocks, so that only the
// blocks that close a cycle add anything (offset_plan.h); otherwise every
// block of cost > 0 adds its own where it runs. The blocks of a loop that run
// once per trip are charged where the loop is left (loop_exit_metering.h).
// Each executed block still contributes exactly its cost and its constant
// once before anybody can look.
#include "metering/pass/metering_pass.h"

#include <cstdint>
#include <optional>
#include <string>

#include "llvm/ADT/SmallVector.h"
#include "llvm/Analysis/BlockFrequencyInfo.h"
#include "llvm/Analysis/BranchProbabilityInfo.h"
#include "llvm/Analysis/ConstantFolding.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/MDBuilder.h"
#include "llvm/IR/Module.h"
#include "llvm/ADT/Statistic.h"
#include "llvm/Analysis/LoopInfo.h"
#include "llvm/Analysis/ScalarEvolution.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/Path.h"
#include "llvm/Transforms/Utils/PromoteMemToReg.h"
#include "metering/pass/block_plan.h"
#include "metering/pass/commit_points.h"
#include "metering/pass/edge_blocks.h"
#include "metering/pass/loop_exit_metering.h"
#include "metering/pass/offset_plan.h"
#include "metering/pass/skip_edges.h"

using namespace llvm;

#define DEBUG_TYPE "metering"

ALWAYS_ENABLED_STATISTIC(NumBlocksMetered, "Blocks metered where they run");
ALWAYS_ENABLED_STATISTIC(NumBlocksRidingOnOffsets,
                         "Blocks whose figures ride on the offsets of the pending figures");
ALWAYS_ENABLED_STATISTIC(NumBlocksMeteredAtExits, "Blocks charged at the exits of their loop");
ALWAYS_ENABLED_STATISTIC(NumLoopsMeteredAtExits, "Loops metered at their exits");
ALWAYS_ENABLED_STATISTIC(NumSkipEdgesSplit, "Edges that skip a branch's arm given a block");

namespace metering {
namespace {

constexpr const char* commit_routine = "__commit_tls";
constexpr const char* check_routine = "__check_fuel";
constexpr const char* fuel_counter = "__thread_local_fuel_used";
constexpr const char* signature_counter = "__thread_local_runtime_signature";
constexpr const char* system_personality = "__gxx_personality_v0";
constexpr const char* module_personality = "__metering_personality";

// Marks on the inserted instructions, so that a reader of the emitted code
// can tell the metering apart from the program.
constexpr const char* fuel_mark = "metering.fuel";
constexpr const char* signature_mark = "metering.signature";
constexpr const char* flush_mark = "metering.flush";
constexpr const char* merged_mark = "metering.merged";
constexpr const char* at_exits_mark = "metering.at.exits";

// The splitmix64 finaliser: a bijective mix with good avalanche.
uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// 64-bit FNV-1a.
uint64_t hash_bytes(StringRef bytes, uint64_t hash = 0xcbf29ce484222325ULL) {
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
  return hash;
}

// A block's signature constant as the code carries it: a pure function of
// the module key, the function's (mangled) name and the block's ordinal in
// the optimised function, so identical builds carry identical constants.
// Never 0, so that every metered block changes the signature. Widened
// constants are sign-extended 32-bit values (see SignatureWidening).
uint64_t signature_constant(StringRef module_key, StringRef function_name, uint64_t ordinal,
                            bool widened) {
  const uint64_t key = hash_bytes(function_name, mix64(hash_bytes(module_key)));
  uint64_t constant = mix64(key + 0x9e3779b97f4a7c15ULL * (ordinal + 1));
  if (widened)
    constant = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(constant)));
  return constant != 0 ? constant : 0x9e3779b97f4a7c15ULL;
}

uint64_t rotl64(uint64_t x, unsigned k) { return (x << k) | (x >> (64 - k)); }

// The map from the constants a function's code carries to the constants
// its blocks contribute: w(x) = x ^ rotl(x, a) ^ rotl(x, b), with distinct
// rotations 0 < a, b < 64 drawn from the function's key. Over GF(2) it is
// multiplication by 1 + t^a + t^b modulo t^64 + 1 = (t + 1)^64, a unit
// because it has an odd number of terms, so w is a bijection; and it is
// linear, so w(c1 ^ c2) = w(c1) ^ w(c2): applying it once to a flush's
// pending exclusive-or equals applying it to each block's constant. The
// short immediates keep a block's metering to an add and an xor of
// immediates on x86-64, while each function's constants still spread over
// its own 33-dimensional subspace of the 64-bit words. The identity when
// the code carries full constants.
struct SignatureWidening {
  unsigned a = 0;
  unsigned b = 0;

  static SignatureWidening of(StringRef module_key, StringRef function_name, bool widened) {
    if (!widened) return {};
    const uint64_t key = mix64(hash_bytes(function_name, mix64(hash_bytes(module_key))) ^
                               0x5851f42d4c957f2dULL);
    const unsigned a = 1 + static_cast<unsigned>(key % 63);
    unsigned b = 1 + static_cast<unsigned>((key >> 8) % 62);
    if (b >= a) ++b;
    return {a, b};
  }

  bool identity() const { return a == 0; }
  uint64_t apply(uint64_t x) const { return identity() ? x : x ^ rotl64(x, a) ^ rotl64(x, b); }
};

// One unit per instruction that does work. Free: phis, debug and other
// annotation intrinsics, and the control transfers that compute nothing
// (unconditional branch, return, unreachable). So a block that only jumps
// costs 0 and carries no metering.
uint64_t block_cost(const BasicBlock& block) {
  uint64_t cost = 0;
  for (const Instruction& instruction : block) {
    if (isa<PHINode>(instruction) || isa<ReturnInst>(instruction) ||
        isa<UnreachableInst>(instruction) || instruction.isDebugOrPseudoInst())
      continue;
    if (const auto* intrinsic = dyn_cast<IntrinsicInst>(&instruction);
        intrinsic != nullptr && intrinsic->isAssumeLikeIntrinsic())
      continue;
    if (const auto* branch = dyn_cast<BranchInst>(&instruction);
        branch != nullptr && branch->isUnconditional())
      continue;
    ++cost;
  }
  return cost;
}

bool listed_in(const Module& module, StringRef array_name, const Function& function) {
  const GlobalVariable* array = module.getNamedGlobal(array_name);
  if (array == nullptr || !array->hasInitializer()) return false;
  const auto* entries = dyn_cast<ConstantArray>(array->getInitializer());
  if (entries == nullptr) return false;
  for (const Use& entry : entries->operands()) {
    const auto* fields = dyn_cast<ConstantStruct>(entry.get());
    if (fields != nullptr && fields->getNumOperands() >= 2 &&
        fields->getOperand(1)->stripPointerCasts() == &function)
      return true;
  }
  return false;
}

bool is_startup_or_teardown_glue(const Function& function) {
  const StringRef name = function.getName();
  return name.startswith("_GLOBAL__sub_I_") || name.startswith("_GLOBAL__sub_D_") ||
         name.startswith("__cxx_global_var_init") || name.startswith("__cxx_global_array_dtor") ||
         listed_in(*function.getParent(), "llvm.global_ctors", function) ||
         listed_in(*function.getParent(), "llvm.global_dtors", function);
}

// What the instrumentation of one module needs: the thread-local counters,
// the commit routine and the metering accesses' own alias type.
struct Runtime {
  IntegerType* word;
  Constant* fuel;
  Constant* signature;
  FunctionCallee commit;
  MDNode* access_tag;
};

Constant* thread_local_counter(Module& module, StringRef name) {
  IntegerType* word = Type::getInt64Ty(module.getContext());
  return module.getOrInsertGlobal(name, word, [&] {
    auto* counter = new GlobalVariable(module, word, false, GlobalValue::ExternalLinkage,
                                       nullptr, name, nullptr,
                                       GlobalValue::InitialExecTLSModel);
    counter->setVisibility(GlobalValue::HiddenVisibility);
    counter->setAlignment(Align(8));
    return counter;
  });
}

Runtime declare_runtime(Module& module) {
  LLVMContext& context = module.getContext();
  Runtime runtime;
  runtime.word = Type::getInt64Ty(context);
  runtime.fuel = thread_local_counter(module, fuel_counter);
  runtime.signature = thread_local_counter(module, signature_counter);
  runtime.commit =
      module.getOrInsertFunction(commit_routine, FunctionType::get(Type::getVoidTy(context), false));
  if (auto* commit = dyn_cast<Function>(runtime.commit.getCallee()); commit && commit->isDeclaration())
    commit->setVisibility(GlobalValue::HiddenVisibility);
  // A scalar type of its own under the C++ root, outside "omnipotent char":
  // the optimiser and the scheduler then know that the code's byte accesses
  // never touch the counters.
  MDBuilder builder(context);
  MDNode* root = builder.createTBAARoot("Simple C++ TBAA");
  MDNode* type = builder.createTBAAScalarTypeNode("metering counter", root);
  runtime.access_tag = builder.createTBAAStructTagNode(type, type, 0);
  return runtime;
}

void mark(Instruction* instruction, StringRef kind) {
  instruction->setMetadata(kind, MDNode::get(instruction->getContext(), {}));
}

LoadInst* load_counter(IRBuilder<>& builder, const Runtime& runtime, Constant* counter) {
  LoadInst* load = builder.CreateAlignedLoad(runtime.word, counter, Align(8));
  load->setMetadata(LLVMContext::MD_tbaa, runtime.access_tag);
  return load;
}

StoreInst* store_counter(IRBuilder<>& builder, const Runtime& runtime, Value* value,
                         Constant* counter) {
  StoreInst* store = builder.CreateAlignedStore(value, counter, Align(8));
  store->setMetadata(LLVMContext::MD_tbaa, runtime.access_tag);
  return store;
}

// Where a block's metering goes: its first insertion point, and in the
// entry block after the static allocas, which stay together at its top.
Instruction* metering_point(BasicBlock& block) {
  BasicBlock::iterator point = block.getFirstInsertionPt();
  if (block.isEntryBlock())
    while (point != block.end() && isa<AllocaInst>(*point)) ++point;
  return &*point;
}

// Pending figures held in two local slots, promoted to registers once the
// function is instrumented.
class LocalMeters {
 public:
  // `start` is the entry block's metering point; the slots start at 0 there.
  LocalMeters(Function& function, const Runtime& runtime, Instruction* start,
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

  void meter_block(Instruction* before, uint64_t cost, uint64_t constant) {
    meter_exit(before, ConstantInt::get(runtime_.word, cost),
               ConstantInt::get(runtime_.word, constant));
  }

  // Adds figures computed at run time (a loop's charge at an exit).
  void meter_exit(Instruction* before, Value* cost, Value* constant) {
    IRBuilder<> builder(before);
    Value* fuel = builder.CreateAdd(builder.CreateLoad(runtime_.word, fuel_), cost);
    mark(cast<Instruction>(fuel), fuel_mark);
    builder.CreateStore(fuel, fuel_);
    Value* signature = builder.CreateXor(builder.CreateLoad(runtime_.word, signature_), constant);
    mark(cast<Instruction>(signature), signature_mark);
    builder.CreateStore(signature, signature_);
  }

  // Adds the pending figures less the offsets of this point to the
  // thread-locals and leaves the offsets of the point after it pending
  // (both 0 without offsets: the figures are cleared).
  void flush(Instruction* before, const FlushOffsets& offsets) {
    IRBuilder<> builder(before);
    flush_one(builder, fuel_, runtime_.fuel, Instruction::Add, false, offsets.before.fuel,
              ConstantInt::get(runtime_.word, offsets.after.fuel));
    flush_one(builder, signature_, runtime_.signature, Instruction::Xor, !widening_.identity(),
              offsets.before.signature, ConstantInt::get(runtime_.word, offsets.after.signature));
  }

  // The flush before a call inside loops charged at their exits: the
  // figures of those loops so far (`fuel`, `signature`) go out with the
  // rest, and stay pending as a credit, -fuel and signature again, which
  // the charge at the next call or at the exit cancels.
  void flush_with_credit(Instruction* before, Value* fuel, Value* signature,
                         const FlushOffsets& offsets) {
    IRBuilder<> builder(before);
    auto add_marked = [&](AllocaInst* slot, Instruction::BinaryOps operation, Value* part) {
      auto* combined = cast<Instruction>(
          builder.CreateBinOp(operation, builder.CreateLoad(runtime_.word, slot), part));
      mark(combined, flush_mark);
      builder.CreateStore(combined, slot);
    };
    add_marked(fuel_, Instruction::Add, fuel);
    add_marked(signature_, Instruction::Xor, signature);
    Value* credit = builder.CreateSub(ConstantInt::get(runtime_.word, offsets.after.fuel), fuel);
    flush_one(builder, fuel_, runtime_.fuel, Instruction::Add, false, offsets.before.fuel, credit);
    Value* again = offsets.after.signature == 0
                       ? signature
                       : builder.CreateXor(signature,
                                           ConstantInt::get(runtime_.word, offsets.after.signature));
    flush_one(builder, signature_, runtime_.signature, Instruction::Xor, !widening_.identity(),
              offsets.before.signature, again);
  }

  // Promotes the slots and drops the flushes that turned out to add nothing
  // (a call right after another call or at the top of a function).
  void finish(Function& function) {
    DominatorTree dominators(function);
    PromoteMemToReg({fuel_, signature_}, dominators);
    for (Flush& flush : flushes_) {
      auto* pending = dyn_cast<ConstantInt>(flush.first->getOperand(flush.pending_operand));
      if (pending == nullptr) continue;
      const uint64_t value = pending->getZExtValue();
      if ((flush.operation == Instruction::Add ? value - flush.offset : value ^ flush.offset) != 0)
        continue;
      for (auto it = flush.inserted.rbegin(); it != flush.inserted.rend(); ++it)
        (*it)->eraseFromParent();
    }
    fold_constant_flushes(function);
  }

 private:
  // A flush's inserted instructions in order; `first` reads the pending
  // value as its operand `pending_operand`, from which `offset` is taken
  // by `operation` (the inverse of addition, or exclusive-or).
  struct Flush {
    Instruction* first;
    unsigned pending_operand;
    Instruction::BinaryOps operation;
    uint64_t offset;
    SmallVector<Instruction*, 8> inserted;
  };

  // Where the promotion left a flush reading a constant (the pending
  // figures at a point that only constants reach), its offset and widening
  // fold into the constant it adds, in program order so that each folded
  // value feeds the next.
  static void fold_constant_flushes(Function& function) {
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
  Value* widen(IRBuilder<>& builder, Value* pending, SmallVector<Instruction*, 8>& inserted) {
    auto rotate = [&](unsigned amount) {
      CallInst* rotated = builder.CreateIntrinsic(Intrinsic::fshl, {runtime_.word},
                                                  {pending, pending,
                                                   ConstantInt::get(runtime_.word, amount)});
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
  void flush_one(IRBuilder<>& builder, AllocaInst* slot, Constant* counter,
                 Instruction::BinaryOps operation, bool widened, uint64_t offset,
                 Value* remaining) {
    Value* pending = builder.CreateLoad(runtime_.word, slot);
    Flush flush;
    flush.operation = operation;
    flush.offset = offset;
    Value* exact = pending;
    if (offset != 0) {
      auto* adjusted = cast<Instruction>(
          builder.CreateBinOp(operation == Instruction::Add ? Instruction::Sub : Instruction::Xor,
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

  const Runtime& runtime_;
  SignatureWidening widening_;
  AllocaInst* fuel_;
  AllocaInst* signature_;
  SmallVector<Flush, 16> flushes_;
};

// The plain form: every metered block updates the thread-locals itself.
void meter_block_in_memory(const Runtime& runtime, Instruction* before, Value* cost,
                           Value* constant) {
  IRBuilder<> builder(before);
  Value* fuel = builder.CreateAdd(load_counter(builder, runtime, runtime.fuel), cost);
  mark(cast<Instruction>(fuel), fuel_mark);
  store_counter(builder, runtime, fuel, runtime.fuel);
  Value* signature = builder.CreateXor(load_counter(builder, runtime, runtime.signature), constant);
  mark(cast<Instruction>(signature), signature_mark);
  store_counter(builder, runtime, signature, runtime.signature);
}

// The analyses of one function, as the optimiser left it.
struct FunctionAnalyses {
  Function& function;
  FunctionAnalysisManager& manager;

  DominatorTree& dominators() { return manager.getResult<DominatorTreeAnalysis>(function); }
  LoopInfo& loops() { return manager.getResult<LoopAnalysis>(function); }
  ScalarEvolution& evolution() { return manager.getResult<ScalarEvolutionAnalysis>(function); }
  BranchProbabilityInfo& probabilities() {
    return manager.getResult<BranchProbabilityAnalysis>(function);
  }
  BlockFrequencyInfo& frequencies() { return manager.getResult<BlockFrequencyAnalysis>(function); }
};

// Where someone may read the pending figures: before each call that may
// commit, each resume and each return, in program order.
struct FlushPoints {
  SmallVector<Instruction*, 32> all;
  SmallVector<ReturnInst*, 4> returns;
};

FlushPoints flush_points_of(Function& function) {
  FlushPoints points;
  for (BasicBlock& block : function)
    for (Instruction& instruction : block) {
      if (may_commit(instruction) || isa<ResumeInst>(instruction))
        points.all.push_back(&instruction);
      if (auto* ret = dyn_cast<ReturnInst>(&instruction)) {
        points.all.push_back(ret);
        points.returns.push_back(ret);
      }
    }
  return points;
}

struct FunctionPlan {
  BlockPlans blocks;
  LoopExitPlan exits;
  FlushPoints flush_points;
  // The block on each exit edge of `exits` that carries its charge.
  SmallVector<BasicBlock*, 8> exit_blocks;
  // With pending figures carried with offsets: what each block, exit
  // charge and flush adds.
  std::optional<OffsetPlan> offsets;
};

// Costs, constants and where each block is charged, decided on the
// optimised blocks before anything is inserted.
FunctionPlan plan_function(FunctionAnalyses& analyses, StringRef module_key,
                           const MeteringOptions& options) {
  Function& function = analyses.function;
  FunctionPlan plan;
  uint64_t ordinal = 0;
  for (BasicBlock& block : function) {
    // A block that does no work is never metered: it has no constant in
    // the signature.
    const uint64_t cost = block_cost(block);
    const uint64_t constant =
        cost == 0 ? 0
                  : signature_constant(module_key, function.getName(), ordinal,
                                       options.widened_signature_constants);
    plan.blocks.push_back({&block, cost, constant});
    ++ordinal;
  }
  plan.flush_points = flush_points_of(function);
  const bool with_offsets = options.carry_offsets;
  if (options.loops_at_exits && !analyses.loops().empty())
    plan.exits = plan_loops_at_exits(analyses.loops(), analyses.dominators(),
                                     analyses.evolution(), plan.blocks,
                                     options.accumulate_in_registers);
  if (with_offsets) {
    plan.offsets = plan_offsets(function, plan.blocks, plan.exits, plan.flush_points.all,
                                analyses.frequencies(), analyses.probabilities());
    NumBlocksRidingOnOffsets += plan.offsets->riding;
  }
  NumLoopsMeteredAtExits += plan.exits.loops;
  NumBlocksMeteredAtExits += plan.exits.blocks;
  for (size_t i = 0; i < plan.blocks.size(); ++i) {
    const BlockPlan& block = plan.blocks[i];
    const bool rides =
        plan.offsets && !block.at_exits && block.cost != 0 && plan.offsets->blocks[i].zero();
    if (rides) mark(block.block->getTerminator(), merged_mark);
    if (block.at_exits) mark(block.block->getTerminator(), at_exits_mark);
  }
  return plan;
}

// A function may not end by jumping into another: its commit must come
// after everything it executed. A musttail call cannot be honoured then.
bool reject_musttail(Function& function) {
  bool rejected = false;
  for (BasicBlock& block : function)
    for (Instruction& instruction : block)
      if (auto* call = dyn_cast<CallInst>(&instruction); call && call->isMustTailCall()) {
        function.getContext().emitError(
            call, "metering: '" + function.getName() +
                      "' ends in a musttail call, which would leave the function without "
                      "committing its metering; remove the musttail call or exclude the function");
        rejected = true;
      }
  return rejected;
}

// A call in a returning block must return to this function, which commits.
void clear_tail_calls_before_returns(Function& function) {
  for (BasicBlock& block : function) {
    if (!isa<ReturnInst>(block.getTerminator())) continue;
    for (Instruction& instruction : block)
      if (auto* call = dyn_cast<CallInst>(&instruction); call && call->isTailCall())
        call->setTailCallKind(CallInst::TCK_None);
  }
}

void commit_before(const Runtime& runtime, ReturnInst* ret) {
  IRBuilder<> builder(ret);
  CallInst* commit = builder.CreateCall(runtime.commit);
  commit->setTailCallKind(CallInst::TCK_NoTail);
}

// Where the exit charges go: a block of their own on each exit edge, put
// there as soon as the plan is made, before the memory accounting splits
// the blocks with allocator calls (an exiting block among them), so that
// the charge sits on an edge that is still there.
SmallVector<BasicBlock*, 8> exit_blocks(const LoopExitPlan& exits) {
  SmallVector<BasicBlock*, 8> blocks;
  for (const ExitEdge& edge : exits.edges)
    blocks.push_back(put_block_on_edge(edge.exiting, edge.target, "metering.exit", edge.target));
  return blocks;
}

void instrument(Function& function, const FunctionPlan& plan, const Runtime& runtime,
                SignatureWidening widening, const MeteringOptions& options) {
  const SmallVector<Instruction*, 32>& flush_points = plan.flush_points.all;
  const SmallVector<ReturnInst*, 4>& returns = plan.flush_points.returns;

  // Found before anything is inserted, so that each block's metering comes
  // first in the block, ahead of the flushes and the commit.
  const BlockPlans& plans = plan.blocks;
  SmallVector<Instruction*, 32> points;
  for (const BlockPlan& block : plans) points.push_back(metering_point(*block.block));
  // What each block's metering adds where it runs.
  auto figures_of = [&](size_t index) {
    if (plan.offsets) return plan.offsets->blocks[index];
    const BlockPlan& block = plans[index];
    return block.at_exits ? Figures{} : Figures{block.cost, block.constant};
  };
  auto metered_here = [&](size_t index) {
    if (plan.offsets) return !plan.offsets->blocks[index].zero();
    return !plans[index].at_exits && plans[index].cost != 0;
  };
  for (size_t index = 0; index < plans.size(); ++index)
    if (metered_here(index)) ++NumBlocksMetered;
  const SmallVector<BasicBlock*, 8>& exits = plan.exit_blocks;

  if (options.accumulate_in_registers) {
    LocalMeters meters(function, runtime, metering_point(function.getEntryBlock()), widening);
    for (size_t index = 0; index < plans.size(); ++index)
      if (metered_here(index)) {
        const Figures figures = figures_of(index);
        meters.meter_block(points[index], figures.fuel, figures.signature);
      }
    for (size_t e = 0; e < exits.size(); ++e) {
      IRBuilder<> builder(exits[e]->getTerminator());
      ExitFigures figures =
          emit_exit_figures(builder, plan.exits.edges[e].charges, [](uint64_t c) { return c; });
      if (plan.offsets) {
        const Figures offsets = plan.offsets->exits[e];
        if (offsets.fuel != 0)
          figures.fuel = builder.CreateAdd(figures.fuel, ConstantInt::get(runtime.word, offsets.fuel));
        if (offsets.signature != 0)
          figures.signature =
              builder.CreateXor(figures.signature, ConstantInt::get(runtime.word, offsets.signature));
      }
      meters.meter_exit(exits[e]->getTerminator(), figures.fuel, figures.signature);
    }
    DenseMap<Instruction*, const CallCharge*> call_charges;
    for (const CallCharge& charge : plan.exits.calls) call_charges[charge.call] = &charge;
    for (Instruction* point : flush_points) {
      const FlushOffsets offsets = plan.offsets ? plan.offsets->flushes.lookup(point) : FlushOffsets{};
      const CallCharge* charge = call_charges.lookup(point);
      if (charge == nullptr) {
        meters.flush(point, offsets);
        continue;
      }
      IRBuilder<> builder(point);
      const ExitFigures so_far =
          emit_exit_figures(builder, charge->charges, [](uint64_t c) { return c; });
      meters.flush_with_credit(point, so_far.fuel, so_far.signature, offsets);
    }
    for (ReturnInst* ret : returns) commit_before(runtime, ret);
    meters.finish(function);
  } else {
    for (size_t index = 0; index < plans.size(); ++index)
      if (metered_here(index))
        meter_block_in_memory(runtime, points[index], ConstantInt::get(runtime.word, plans[index].cost),
                              ConstantInt::get(runtime.word, widening.apply(plans[index].constant)));
    for (size_t e = 0; e < exits.size(); ++e) {
      IRBuilder<> builder(exits[e]->getTerminator());
      const ExitFigures figures = emit_exit_figures(
          builder, plan.exits.edges[e].charges, [&](uint64_t c) { return widening.apply(c); });
      meter_block_in_memory(runtime, exits[e]->getTerminator(), figures.fuel, figures.signature);
    }
    for (ReturnInst* ret : returns) commit_before(runtime, ret);
  }
}

// The unwinder calls a frame's personality routine while a fatal error
// unwinds through it; the module's own forwarding routine is metered, so
// unwinding consumes fuel like any other work of the module.
bool use_module_personality(Function& function) {
  if (!function.hasPersonalityFn()) return false;
  auto* personality = dyn_cast<Function>(function.getPersonalityFn()->stripPointerCasts());
  if (personality == nullptr || personality->getName() != system_personality) return false;
  Module& module = *function.getParent();
  FunctionCallee replacement =
      module.getOrInsertFunction(module_personality, personality->getFunctionType());
  if (auto* routine = dyn_cast<Function>(replacement.getCallee()); routine && routine->isDeclaration())
    routine->setVisibility(GlobalValue::HiddenVisibility);
  function.setPersonalityFn(ConstantExpr::getPointerCast(
      cast<Constant>(replacement.getCallee()), function.getPersonalityFn()->getType()));
  return true;
}

std::string module_key(const Module& module, const MeteringOptions& options) {
  if (!options.module_key.empty()) return options.module_key;
  return sys::path::filename(module.getSourceFileName()).str();
}

// Meters one function; returns whether it changed anything.
bool meter_function(Function& function, FunctionAnalysisManager& analyses, StringRef key,
                    const MeteringOptions& options, std::optional<Runtime>& runtime) {
  const bool metered = meteringExclusionReason(function) == nullptr;
  if (metered && reject_musttail(function)) return false;
  FunctionPlan plan;
  if (metered) {
    // New blocks first, so that every analysis below sees them.
    if (options.split_skip_edges) {
      const unsigned split = split_skip_edges(function, analyses.getResult<LoopAnalysis>(function));
      NumSkipEdgesSplit += split;
      if (split != 0) analyses.invalidate(function, PreservedAnalyses::none());
    }
    FunctionAnalyses function_analyses{function, analyses};
    plan = plan_function(function_analyses, key, options);
    plan.exit_blocks = exit_blocks(plan.exits);
  }
  bool changed = accountAllocatorCalls(function);
  changed |= use_module_personality(function);
  if (!metered) return changed;
  if (!runtime) runtime = declare_runtime(*function.getParent());
  clear_tail_calls_before_returns(function);
  instrument(function, plan, *runtime,
             SignatureWidening::of(key, function.getName(), options.widened_signature_constants),
             options);
  return true;
}

}  // namespace

const char* meteringExclusionReason(const Function& function) {
  if (function.isDeclaration()) return "a declaration has no body";
  if (function.hasAvailableExternallyLinkage())
    return "an available_externally body is never emitted; the definition that runs lies elsewhere";
  const StringRef name = function.getName();
  if (name == commit_routine || name == check_routine)
    return "the metering runtime folds the meters; metering it would recurse";
  if (name.startswith("__atomic_") || name.startswith("__sync_") || name.startswith("__aarch64_"))
    return "out-of-line atomic routines carry the memory accounting and are never metered";
  if (is_startup_or_teardown_glue(function))
    return "start-up and tear-down glue runs when the module is loaded or unloaded, outside any call";
  if (function.hasFnAttribute(Attribute::Naked))
    return "a naked function has no room for code of its own";
  return nullptr;
}

PreservedAnalyses MeteringPass::run(Module& module, ModuleAnalysisManager& analyses) {
  FunctionAnalysisManager& function_analyses =
      analyses.getResult<FunctionAnalysisManagerModuleProxy>(module).getManager();
  const std::string key = module_key(module, options_);
  std::optional<Runtime> runtime;
  bool changed = false;
  for (Function& function : module) {
    if (function.isDeclaration()) continue;
    if (!meter_function(function, function_analyses, key, options_, runtime)) continue;
    function_analyses.invalidate(function, PreservedAnalyses::none());
    changed = true;
  }
  // The LLVM this plugin loads into is a release build, whose own report
  // at exit says only that statistics are disabled; the counters above
  // still register under -stats, so the pass reports them itself.
  if (AreStatisticsEnabled()) PrintStatistics(errs());
  if (!changed && !runtime) return PreservedAnalyses::all();
  // The changed functions' analyses were dropped one by one above.
  PreservedAnalyses preserved;
  preserved.preserveSet<AllAnalysesOn<Function>>();
  preserved.preserve<FunctionAnalysisManagerModuleProxy>();
  return preserved;
}

}  // namespace metering
