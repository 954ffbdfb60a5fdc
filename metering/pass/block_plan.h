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
  uint64_t constant;   // with the constants of the blocks merged into it
  size_t carrier;      // index of the plan that charges this block (its own unless merged)
  bool merged = false;    // its cost and constant ride on the carrier's metering
  bool at_exits = false;  // charged at the exits of its loop, not where it runs
};

using BlockPlans = llvm::SmallVector<BlockPlan, 32>;

}  // namespace metering
