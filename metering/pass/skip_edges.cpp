/*
 * Gathers the qualifying edges of conditional branches first, then puts an empty block on each and
 * routes the branch and the target's phis through it.
 */
#include "metering/pass/skip_edges.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Analysis/LoopInfo.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"

using namespace llvm;

namespace metering {
namespace {

bool is_skip_edge(BasicBlock* head, BasicBlock* target, const LoopInfo& loops) {
  if (target->getSinglePredecessor() != nullptr || target->isEHPad()) return false;
  const Loop* loop = loops.getLoopFor(head);
  // A header's innermost loop is its own, so a back edge passes the equality and needs the header
  // test.
  return loops.getLoopFor(target) == loop && (loop == nullptr || loop->getHeader() != target);
}

}  // namespace

unsigned split_skip_edges(Function& function, const LoopInfo& loops) {
  SmallVector<std::pair<BranchInst*, unsigned>, 16> edges;
  for (BasicBlock& block : function) {
    auto* branch = dyn_cast<BranchInst>(block.getTerminator());
    // Were both successors one block, its phis would hold two entries for this branch, and the
    // first split would rename both.
    if (branch == nullptr || !branch->isConditional() ||
        branch->getSuccessor(0) == branch->getSuccessor(1))
      continue;
    for (unsigned s = 0; s < 2; ++s)
      if (is_skip_edge(&block, branch->getSuccessor(s), loops)) edges.push_back({branch, s});
  }
  for (auto [branch, s] : edges) {
    BasicBlock* head = branch->getParent();
    BasicBlock* target = branch->getSuccessor(s);
    // `loops` is not updated, so it reports no loop for the new block.
    BasicBlock* skip = BasicBlock::Create(function.getContext(), "metering.skip", &function);
    BranchInst::Create(target, skip);
    branch->setSuccessor(s, skip);
    for (PHINode& phi : target->phis()) phi.replaceIncomingBlockWith(head, skip);
  }
  return edges.size();
}

}  // namespace metering
