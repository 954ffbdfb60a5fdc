// Blocks on the edges that skip a branch's arm.
//
// With the pending figures carried with offsets, only blocks can carry
// metering. In a triangle (a branch to an arm and straight on to the
// block after it) the edge that skips the arm is no block, so the one
// cycle the triangle closes can only be metered on the arm, however
// often it runs. An empty block on that edge gives the offsets the choice
// of the less frequent path. Such a block costs nothing and carries no
// constant of its own; when the offsets leave it nothing to add, the code
// generator folds it away again.
#pragma once

namespace llvm {
class Function;
class LoopInfo;
}  // namespace llvm

namespace metering {

// Splits every edge of a two-way branch to a block with other
// predecessors, inside one loop (neither a back edge nor an exit nor an
// entry) or outside all loops. The new blocks go to the end of the
// function, so the blocks before keep their ordinals. Returns how many it
// split.
unsigned split_skip_edges(llvm::Function& function, const llvm::LoopInfo& loops);

}  // namespace metering
