// What the pass decides for each block of a metered function before it
// inserts anything: its cost, its signature constant and where they are
// charged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "llvm/ADT/SmallVector.h"

namespace llvm {
class BasicBlock;
}

namespace metering {

struct BlockPlan {
  llvm::BasicBlock* block;
  uint64_t cost;       // with the costs of the blocks merged into it
  uint64_t constant;   // 0 at cost 0; with the constants of the blocks merged into it
  size_t carrier;      // index of the plan that charges this block (its own unless merged)
  bool merged = false;    // its cost and constant ride on the carrier's metering
  // Merged as the arm of a branch: it runs after its carrier on some runs
  // only, so nothing may ride on it in turn.
  bool rides_on_branch = false;
  bool at_exits = false;  // charged at the exits of its loop, not where it runs
  // Its cost and constant are its own minus those of the other arm of its
  // branch (modulo 2^64, and by exclusive-or), which ride on the branch's
  // metering: metered where it runs unless both are 0, even at cost 0.
  bool difference = false;
};

using BlockPlans = llvm::SmallVector<BlockPlan, 32>;

}  // namespace metering
