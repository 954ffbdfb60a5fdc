// The metering pass, step by step. For every function of the module:
//   1. leave alone what is excluded (meteringExclusionReason) and refuse a
//      musttail call, which would leave the function without its commit;
//   2. give the edges that skip a branch's arm blocks of their own
//      (skip_edges.h), with offsets;
//   3. plan the function (function_plan.h): each block's cost and constant
//      (signature_constants.h), the loops charged at their exits
//      (loop_exit_metering.h), the offsets of the pending figures
//      (offset_plan.h) and the flush points (commit_points.h);
//   4. put the exit charges' blocks on their edges (edge_blocks.h), before
//      step 5 splits blocks;
//   5. account the allocator calls (memory_accounting.cpp) and switch to
//      the module's personality routine;
//   6. clear the tail calls before returns and emit the plan: pending
//      figures in registers (pending_in_registers.h) or in memory
//      (metering_in_memory.h), and a commit before every return.
// Each executed block contributes exactly its cost and its constant once
// before anybody can read the thread-locals (only __commit_tls does).
#include "metering/pass/metering_pass.h"

#include <optional>
#include <string>

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Statistic.h"
#include "llvm/Analysis/LoopInfo.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/Path.h"
#include "metering/pass/edge_blocks.h"
#include "metering/pass/function_plan.h"
#include "metering/pass/metering_in_memory.h"
#include "metering/pass/pending_in_registers.h"
#include "metering/pass/runtime_symbols.h"
#include "metering/pass/signature_constants.h"
#include "metering/pass/skip_edges.h"

using namespace llvm;

#define DEBUG_TYPE "metering"

ALWAYS_ENABLED_STATISTIC(NumBlocksMetered, "Blocks metered where they run");
ALWAYS_ENABLED_STATISTIC(NumBlocksRidingOnOffsets, "Blocks whose figures ride on the offsets of the pending figures");
ALWAYS_ENABLED_STATISTIC(NumBlocksMeteredAtExits, "Blocks charged at the exits of their loop");
ALWAYS_ENABLED_STATISTIC(NumLoopsMeteredAtExits, "Loops metered at their exits");
ALWAYS_ENABLED_STATISTIC(NumSkipEdgesSplit, "Edges that skip a branch's arm given a block");

namespace metering {
namespace {

constexpr const char* system_personality = "__gxx_personality_v0";
constexpr const char* module_personality = "__metering_personality";

bool listed_in(const Module& module, StringRef array_name, const Function& function) {
  const GlobalVariable* array = module.getNamedGlobal(array_name);
  if (array == nullptr || !array->hasInitializer()) return false;
  const auto* entries = dyn_cast<ConstantArray>(array->getInitializer());
  if (entries == nullptr) return false;
  for (const Use& entry : entries->operands()) {
    const auto* fields = dyn_cast<ConstantStruct>(entry.get());
    if (fields != nullptr && fields->getNumOperands() >= 2 && fields->getOperand(1)->stripPointerCasts() == &function)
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

// Where a block's metering goes: its first insertion point, and in the
// entry block after the static allocas, which stay together at its top.
Instruction* metering_point(BasicBlock& block) {
  BasicBlock::iterator point = block.getFirstInsertionPt();
  if (block.isEntryBlock())
    while (point != block.end() && isa<AllocaInst>(*point)) ++point;
  return &*point;
}

void count_plan(const FunctionPlan& plan) {
  if (plan.offsets) NumBlocksRidingOnOffsets += plan.offsets->riding;
  NumLoopsMeteredAtExits += plan.exits.loops;
  NumBlocksMeteredAtExits += plan.exits.blocks;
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

// What block `index`'s metering adds where it runs: nothing when its
// figures ride on the offsets or on its loop's exit charges.
Figures figures_where_it_runs(const FunctionPlan& plan, size_t index) {
  if (plan.offsets) return plan.offsets->blocks[index];
  const BlockPlan& block = plan.blocks[index];
  return block.at_exits ? Figures{} : Figures{block.cost, block.constant};
}

// The figures in registers: each block's, each exit charge (with its
// offset) and each flush (with its offsets, and the credit of the loops
// around a call charged at their exits).
void instrument_in_registers(Function& function, const FunctionPlan& plan, ArrayRef<Instruction*> points,
                             const Runtime& runtime, SignatureWidening widening) {
  PendingInRegisters meters(function, runtime, metering_point(function.getEntryBlock()), widening);
  for (size_t index = 0; index < plan.blocks.size(); ++index)
    if (const Figures figures = figures_where_it_runs(plan, index); !figures.zero())
      meters.meter_block(points[index], figures.fuel, figures.signature);
  for (size_t e = 0; e < plan.exit_blocks.size(); ++e) {
    Instruction* before = plan.exit_blocks[e]->getTerminator();
    IRBuilder<> builder(before);
    ExitFigures figures = emit_exit_figures(builder, plan.exits.edges[e].charges, [](uint64_t c) { return c; });
    const Figures offsets = plan.offsets ? plan.offsets->exits[e] : Figures{};
    if (offsets.fuel != 0) figures.fuel = builder.CreateAdd(figures.fuel, ConstantInt::get(runtime.word, offsets.fuel));
    if (offsets.signature != 0)
      figures.signature = builder.CreateXor(figures.signature, ConstantInt::get(runtime.word, offsets.signature));
    meters.meter_exit(before, figures.fuel, figures.signature);
  }
  DenseMap<Instruction*, const CallCharge*> call_charges;
  for (const CallCharge& charge : plan.exits.calls) call_charges[charge.call] = &charge;
  for (Instruction* point : plan.flush_points.all) {
    const FlushOffsets offsets = plan.offsets ? plan.offsets->flushes.lookup(point) : FlushOffsets{};
    const CallCharge* charge = call_charges.lookup(point);
    if (charge == nullptr) {
      meters.flush(point, offsets);
      continue;
    }
    IRBuilder<> builder(point);
    const ExitFigures so_far = emit_exit_figures(builder, charge->charges, [](uint64_t c) { return c; });
    meters.flush_with_credit(point, so_far.fuel, so_far.signature, offsets);
  }
  for (ReturnInst* ret : plan.flush_points.returns) commit_before(runtime, ret);
  meters.finish(function);
}

// The figures in memory: each block and exit charge updates the
// thread-locals with its constants widened.
void instrument_in_memory(const FunctionPlan& plan, ArrayRef<Instruction*> points, const Runtime& runtime,
                          SignatureWidening widening) {
  for (size_t index = 0; index < plan.blocks.size(); ++index)
    if (const Figures figures = figures_where_it_runs(plan, index); !figures.zero())
      meter_block_in_memory(runtime, points[index], ConstantInt::get(runtime.word, figures.fuel),
                            ConstantInt::get(runtime.word, widening.apply(figures.signature)));
  for (size_t e = 0; e < plan.exit_blocks.size(); ++e) {
    Instruction* before = plan.exit_blocks[e]->getTerminator();
    IRBuilder<> builder(before);
    const ExitFigures figures =
        emit_exit_figures(builder, plan.exits.edges[e].charges, [&](uint64_t c) { return widening.apply(c); });
    meter_block_in_memory(runtime, before, figures.fuel, figures.signature);
  }
  for (ReturnInst* ret : plan.flush_points.returns) commit_before(runtime, ret);
}

void instrument(Function& function, const FunctionPlan& plan, const Runtime& runtime, SignatureWidening widening,
                const MeteringOptions& options) {
  // Found before anything is inserted, so that each block's metering comes
  // first in the block, ahead of the flushes and the commit.
  SmallVector<Instruction*, 32> points;
  for (const BlockPlan& block : plan.blocks) points.push_back(metering_point(*block.block));
  for (size_t index = 0; index < plan.blocks.size(); ++index)
    if (!figures_where_it_runs(plan, index).zero()) ++NumBlocksMetered;
  if (options.accumulate_in_registers)
    instrument_in_registers(function, plan, points, runtime, widening);
  else
    instrument_in_memory(plan, points, runtime, widening);
}

// The unwinder calls a frame's personality routine while a fatal error
// unwinds through it; the module's own forwarding routine is metered, so
// unwinding consumes fuel like any other work of the module.
bool use_module_personality(Function& function) {
  if (!function.hasPersonalityFn()) return false;
  auto* personality = dyn_cast<Function>(function.getPersonalityFn()->stripPointerCasts());
  if (personality == nullptr || personality->getName() != system_personality) return false;
  Module& module = *function.getParent();
  FunctionCallee replacement = module.getOrInsertFunction(module_personality, personality->getFunctionType());
  if (auto* routine = dyn_cast<Function>(replacement.getCallee()); routine && routine->isDeclaration())
    routine->setVisibility(GlobalValue::HiddenVisibility);
  function.setPersonalityFn(
      ConstantExpr::getPointerCast(cast<Constant>(replacement.getCallee()), function.getPersonalityFn()->getType()));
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
    count_plan(plan);
    plan.exit_blocks = exit_blocks(plan.exits);
  }
  bool changed = accountAllocatorCalls(function);
  changed |= use_module_personality(function);
  if (!metered) return changed;
  if (!runtime) runtime = declare_runtime(*function.getParent());
  clear_tail_calls_before_returns(function);
  instrument(function, plan, *runtime,
             SignatureWidening::of(key, function.getName(), options.widened_signature_constants), options);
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
  if (function.hasFnAttribute(Attribute::Naked)) return "a naked function has no room for code of its own";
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
