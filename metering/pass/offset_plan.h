// Pending figures carried with offsets.
//
// While a function keeps its pending figures in registers, nobody reads
// them except its flushes. So what is pending at a point need not be the
// exact figures since the last flush: it may be those plus an offset fixed
// at build time for that point (a sum modulo 2^64 for fuel, an
// exclusive-or for the signature), as long as each flush subtracts the
// offset of its own point and leaves pending the offset of the point after
// it. Every commit then still sees every executed block's cost and
// constant exactly once.
//
// All edges into a block enter it at one offset, and all edges out of it
// leave at one offset, so the ends of the edges that meet form nodes, and
// each block is an edge between the node it is entered from and the node
// it is left to; its metering adds its cost plus the difference of the two
// offsets. Offsets chosen along a spanning forest of that graph, built
// from the most frequent blocks down, leave every block of the forest
// with nothing to add: only the blocks that close a cycle (one per
// independent cycle of the flow graph, the least frequent one) and the
// loops' exit charges carry figures. This is counter placement on a
// spanning tree, as profilers have long placed their edge counters.
//
// A flush point cuts its block: the part above the first flush ends at a
// node of its own (so the block's own figures ride on that flush), and the
// part below the last flush leaves at the block's exit node.
#pragma once

#include <cstdint>

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "metering/pass/block_plan.h"
#include "metering/pass/loop_exit_metering.h"

namespace llvm {
class BlockFrequencyInfo;
class BranchProbabilityInfo;
class Function;
class Instruction;
}  // namespace llvm

namespace metering {

// Fuel modulo 2^64 and a signature by exclusive-or.
struct Figures {
  uint64_t fuel = 0;
  uint64_t signature = 0;

  bool zero() const { return fuel == 0 && signature == 0; }
};

// A flush adds what is pending minus `before` to the thread-locals and then
// leaves `after` pending.
struct FlushOffsets {
  Figures before;
  Figures after;
};

struct OffsetPlan {
  // Per block plan: the figures its metering adds where it runs.
  llvm::SmallVector<Figures, 32> blocks;
  // Per exit edge of the loop plan: the figures added to its charge.
  llvm::SmallVector<Figures, 8> exits;
  llvm::DenseMap<const llvm::Instruction*, FlushOffsets> flushes;
  // Blocks with figures of their own that carry no metering.
  unsigned riding = 0;
};

// The offsets of `function`, whose blocks are planned in `plans` (cost and
// constant of each block alone; blocks charged at loop exits count as 0),
// with the loops' exit edges of `exits` and the flush points
// `flush_points` in program order.
OffsetPlan plan_offsets(llvm::Function& function, const BlockPlans& plans, const LoopExitPlan& exits,
                        llvm::ArrayRef<llvm::Instruction*> flush_points, const llvm::BlockFrequencyInfo& frequencies,
                        const llvm::BranchProbabilityInfo& probabilities);

}  // namespace metering
