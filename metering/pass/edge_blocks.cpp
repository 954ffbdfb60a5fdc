/*
 * Splices a block into an edge in three steps: build it with its branch, redirect the terminator
 * of `from`, then repair the phis of `to`.
 */
#include "metering/pass/edge_blocks.h"

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"

using namespace llvm;

namespace metering {

BasicBlock* put_block_on_edge(BasicBlock* from, BasicBlock* to, StringRef name, BasicBlock* before) {
  BasicBlock* middle = BasicBlock::Create(from->getContext(), name, from->getParent(), before);
  BranchInst::Create(to, middle);
  Instruction* terminator = from->getTerminator();
  for (unsigned i = 0; i < terminator->getNumSuccessors(); ++i)
    if (terminator->getSuccessor(i) == to) terminator->setSuccessor(i, middle);
  for (PHINode& phi : to->phis()) {
    // A phi has one entry per edge: with three switch cases from `from`, the first entry is
    // renamed and two are removed.
    bool first = true;
    for (unsigned i = 0; i < phi.getNumIncomingValues();) {
      if (phi.getIncomingBlock(i) != from) {
        ++i;
      } else if (first) {
        phi.setIncomingBlock(i, middle);
        first = false;
        ++i;
      } else {
        // `i` stays, as another entry now fills this slot.
        phi.removeIncomingValue(i, false);
      }
    }
  }
  return middle;
}

}  // namespace metering
