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
  uint64_t cost;          // one unit per instruction that does work
  uint64_t constant;      // its signature constant; 0 at cost 0, never metered alone
  bool at_exits = false;  // charged at the exits of its loop, not where it runs
};

using BlockPlans = llvm::SmallVector<BlockPlan, 32>;

}  // namespace metering
