// The plan of one function: costs, constants and where each block's
// figures are charged (where it runs, at its loop's exits, or on the
// offsets of the pending figures), with the points where someone may read
// them. Decided on the optimised blocks before anything is inserted.
#pragma once

#include <cstdint>
#include <optional>

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Analysis/BlockFrequencyInfo.h"
#include "llvm/Analysis/BranchProbabilityInfo.h"
#include "llvm/Analysis/LoopInfo.h"
#include "llvm/Analysis/ScalarEvolution.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/PassManager.h"
#include "metering/pass/block_plan.h"
#include "metering/pass/loop_exit_metering.h"
#include "metering/pass/metering_options.h"
#include "metering/pass/offset_plan.h"

namespace metering {

// The analyses of one function, as the optimiser left it.
struct FunctionAnalyses {
  llvm::Function& function;
  llvm::FunctionAnalysisManager& manager;

  llvm::DominatorTree& dominators() { return manager.getResult<llvm::DominatorTreeAnalysis>(function); }
  llvm::LoopInfo& loops() { return manager.getResult<llvm::LoopAnalysis>(function); }
  llvm::ScalarEvolution& evolution() { return manager.getResult<llvm::ScalarEvolutionAnalysis>(function); }
  llvm::BranchProbabilityInfo& probabilities() { return manager.getResult<llvm::BranchProbabilityAnalysis>(function); }
  llvm::BlockFrequencyInfo& frequencies() { return manager.getResult<llvm::BlockFrequencyAnalysis>(function); }
};

// Where someone may read the pending figures: before each call that may
// commit, each resume and each return, in program order.
struct FlushPoints {
  llvm::SmallVector<llvm::Instruction*, 32> all;
  llvm::SmallVector<llvm::ReturnInst*, 4> returns;
};

struct FunctionPlan {
  BlockPlans blocks;
  LoopExitPlan exits;
  FlushPoints flush_points;
  // The block on each exit edge of `exits` that carries its charge.
  llvm::SmallVector<llvm::BasicBlock*, 8> exit_blocks;
  // With pending figures carried with offsets: what each block, exit
  // charge and flush adds.
  std::optional<OffsetPlan> offsets;
};

// Plans `analyses.function` and marks the terminators of the blocks whose
// figures ride elsewhere (!metering.merged) or are charged at their loop's
// exits (!metering.at.exits).
FunctionPlan plan_function(FunctionAnalyses& analyses, llvm::StringRef module_key, const MeteringOptions& options);

}  // namespace metering
