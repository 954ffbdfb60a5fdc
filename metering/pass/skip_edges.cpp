#include "metering/pass/skip_edges.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Analysis/LoopInfo.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "metering/pass/edge_blocks.h"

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
    if (branch == nullptr || !branch->isConditional() || branch->getSuccessor(0) == branch->getSuccessor(1)) continue;
    for (unsigned s = 0; s < 2; ++s)
      if (is_skip_edge(&block, branch->getSuccessor(s), loops)) edges.push_back({branch, s});
  }
  for (auto [branch, s] : edges)
    put_block_on_edge(branch->getParent(), branch->getSuccessor(s), "metering.skip", nullptr);
  return edges.size();
}

}  // namespace metering
