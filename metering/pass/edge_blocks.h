// A block of its own on an edge of the flow graph: the one way the pass
// gives an edge somewhere to carry figures (the skip edges of a branch's
// arm, a loop's exit charges).
#pragma once

#include "llvm/ADT/StringRef.h"

namespace llvm {
class BasicBlock;
}

namespace metering {

// Puts a new block named `name` on the edge from -> to, placed before
// `before` (at the end of the function when null), and returns it: its
// only instruction is the branch on to `to`. Every edge from -> to (the
// cases of a switch that share a target) becomes the one new -> to, and
// the phis of `to` take their values from the new block.
llvm::BasicBlock* put_block_on_edge(llvm::BasicBlock* from, llvm::BasicBlock* to, llvm::StringRef name,
                                    llvm::BasicBlock* before);

}  // namespace metering
