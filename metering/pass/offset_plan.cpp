// Offsets along a spanning forest (see offset_plan.h for the rule and why
// it is exact).
#include "metering/pass/offset_plan.h"

#include <algorithm>
#include <limits>

#include "llvm/ADT/IntEqClasses.h"
#include "llvm/Analysis/BlockFrequencyInfo.h"
#include "llvm/Analysis/BranchProbabilityInfo.h"
#include "llvm/IR/CFG.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instruction.h"

using namespace llvm;

namespace metering {
namespace {

// One edge of the graph of offsets: a block (or the part of it above its
// first flush, or a loop's exit charge) from the node it is entered at to
// the node it is left at.
struct OffsetEdge {
  size_t from;
  size_t to;
  Figures figures;
  uint64_t weight;  // how often its metering would run were it left off the forest
};

// What a block contributes by itself: nothing at cost 0 (no metering at
// all) or when its loop is charged at its exits.
Figures own_figures(const BlockPlan& plan) {
  if (plan.at_exits || plan.cost == 0) return {};
  return {plan.cost, plan.constant};
}

}  // namespace

OffsetPlan plan_offsets(Function& function, const BlockPlans& plans, const LoopExitPlan& exits,
                        ArrayRef<Instruction*> flush_points, const BlockFrequencyInfo& frequencies,
                        const BranchProbabilityInfo& probabilities) {
  const size_t blocks = plans.size();
  DenseMap<const BasicBlock*, size_t> index;
  for (size_t i = 0; i < blocks; ++i) index[plans[i].block] = i;

  // Ports: each block's entry and exit, each exit charge's entry and exit,
  // and the node above the first flush of each block that flushes.
  auto entry_port = [](size_t block) { return 2 * block; };
  auto exit_port = [](size_t block) { return 2 * block + 1; };
  auto charge_entry = [&](size_t edge) { return 2 * blocks + 2 * edge; };
  auto charge_exit = [&](size_t edge) { return 2 * blocks + 2 * edge + 1; };
  DenseMap<size_t, SmallVector<Instruction*, 2>> flushes_of;
  for (Instruction* point : flush_points) flushes_of[index.lookup(point->getParent())].push_back(point);
  DenseMap<size_t, size_t> above_first_flush;
  size_t ports = 2 * blocks + 2 * exits.edges.size();
  for (size_t i = 0; i < blocks; ++i)
    if (flushes_of.count(i)) above_first_flush[i] = ports++;

  // Ends of edges that meet are one node; an exit charge sits between the
  // ends of its edge.
  DenseMap<std::pair<const BasicBlock*, const BasicBlock*>, size_t> charge_on;
  for (size_t e = 0; e < exits.edges.size(); ++e) charge_on[{exits.edges[e].exiting, exits.edges[e].target}] = e;
  IntEqClasses node_of(ports);
  for (size_t i = 0; i < blocks; ++i) {
    BasicBlock* block = plans[i].block;
    for (BasicBlock* successor : successors(block)) {
      const size_t s = index.lookup(successor);
      if (auto charge = charge_on.find({block, successor}); charge != charge_on.end()) {
        node_of.join(exit_port(i), charge_entry(charge->second));
        node_of.join(charge_exit(charge->second), entry_port(s));
      } else {
        node_of.join(exit_port(i), entry_port(s));
      }
    }
  }
  auto node_at = [&](size_t port) -> size_t { return node_of.findLeader(port); };

  SmallVector<OffsetEdge, 64> edges;
  for (size_t i = 0; i < blocks; ++i) {
    const Figures own = own_figures(plans[i]);
    if (auto above = above_first_flush.find(i); above != above_first_flush.end())
      edges.push_back({node_at(entry_port(i)), node_at(above->second), own, std::numeric_limits<uint64_t>::max()});
    else
      edges.push_back({node_at(entry_port(i)), node_at(exit_port(i)), own,
                       frequencies.getBlockFreq(plans[i].block).getFrequency()});
  }
  // An exit charge off the forest adds its offsets to the charge it makes
  // anyway, as often as its edge is taken.
  for (size_t e = 0; e < exits.edges.size(); ++e) {
    const ExitEdge& exit = exits.edges[e];
    const BlockFrequency taken =
        frequencies.getBlockFreq(exit.exiting) * probabilities.getEdgeProbability(exit.exiting, exit.target);
    edges.push_back({node_at(charge_entry(e)), node_at(charge_exit(e)), {}, taken.getFrequency()});
  }

  // The forest, most frequent first; ties in block order, so that
  // identical builds choose identical offsets.
  SmallVector<size_t, 64> order(edges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return edges[a].weight > edges[b].weight; });
  IntEqClasses trees(ports);
  DenseMap<size_t, SmallVector<size_t, 4>> forest;  // node -> its forest edges
  for (size_t e : order)
    if (trees.findLeader(edges[e].from) != trees.findLeader(edges[e].to)) {
      trees.join(edges[e].from, edges[e].to);
      forest[edges[e].from].push_back(e);
      forest[edges[e].to].push_back(e);
    }

  // Offsets from the function's entry, where nothing is pending, along the
  // forest: a forest edge's own figures plus the difference of its ends is
  // zero. The trees that do not reach the entry start anywhere at 0.
  DenseMap<size_t, Figures> offset;
  auto spread_from = [&](size_t root) {
    if (!offset.try_emplace(root, Figures{}).second) return;
    SmallVector<size_t, 32> work{root};
    while (!work.empty()) {
      const size_t node = work.pop_back_val();
      const Figures here = offset[node];
      for (size_t e : forest.lookup(node)) {
        const OffsetEdge& edge = edges[e];
        const bool forward = edge.from == node;
        const size_t other = forward ? edge.to : edge.from;
        const Figures there = forward ? Figures{here.fuel - edge.figures.fuel, here.signature ^ edge.figures.signature}
                                      : Figures{here.fuel + edge.figures.fuel, here.signature ^ edge.figures.signature};
        if (offset.try_emplace(other, there).second) work.push_back(other);
      }
    }
  };
  spread_from(node_at(entry_port(index.lookup(&function.getEntryBlock()))));
  for (const OffsetEdge& edge : edges) {
    spread_from(edge.from);
    spread_from(edge.to);
  }

  OffsetPlan plan;
  auto metering_of = [&](const OffsetEdge& edge) {
    const Figures from = offset.lookup(edge.from);
    const Figures to = offset.lookup(edge.to);
    return Figures{edge.figures.fuel + to.fuel - from.fuel, edge.figures.signature ^ to.signature ^ from.signature};
  };
  for (size_t i = 0; i < blocks; ++i) {
    plan.blocks.push_back(metering_of(edges[i]));
    if (!edges[i].figures.zero() && plan.blocks.back().zero()) ++plan.riding;
  }
  for (size_t e = 0; e < exits.edges.size(); ++e) plan.exits.push_back(metering_of(edges[blocks + e]));
  for (const auto& [block, points] : flushes_of) {
    plan.flushes[points.front()].before = offset.lookup(node_at(above_first_flush[block]));
    plan.flushes[points.back()].after = offset.lookup(node_at(exit_port(block)));
  }
  return plan;
}

}  // namespace metering
