// Loops charged at their exits (see loop_exit_metering.h for the rule and
// why it is exact).
#include "metering/pass/loop_exit_metering.h"

#include <optional>

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Analysis/LoopInfo.h"
#include "llvm/Analysis/ScalarEvolution.h"
#include "llvm/Analysis/ScalarEvolutionExpressions.h"
#include "llvm/IR/Dominators.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Operator.h"
#include "metering/pass/commit_points.h"

#define DEBUG_TYPE "metering"

using namespace llvm;

namespace metering {
namespace {

// Loops larger than this keep per-block metering: each candidate block
// costs a walk over the loop.
constexpr size_t loop_block_limit = 1000;

// A control transfer other than a plain branch or switch, whose edges an
// exit charge could not sit on, or an invoke or landing pad.
bool unusual(const BasicBlock& block) {
  if (block.isEHPad()) return true;
  const Instruction* terminator = block.getTerminator();
  return !isa<BranchInst>(terminator) && !isa<SwitchInst>(terminator) && !isa<UnreachableInst>(terminator);
}

// A pointer phi that scalar evolution does not know as a recurrence
// because its back-edge values meet in a phi first (one increment on each
// path through the trip): every back-edge value, or every incoming value
// of such a phi, is an inbounds step of the phi by the same constant. An
// inbounds step stays inside one object, so the walk never wraps, as for
// the recurrences scalar evolution derives from inbounds steps itself.
std::optional<int64_t> merged_pointer_step(Loop& loop, PHINode& phi, ScalarEvolution& evolution) {
  if (!phi.getType()->isPointerTy()) return std::nullopt;
  SmallVector<BasicBlock*, 4> latches;
  loop.getLoopLatches(latches);
  SmallVector<Value*, 8> steps;
  for (BasicBlock* latch : latches) {
    Value* value = phi.getIncomingValueForBlock(latch);
    auto* meeting = dyn_cast<PHINode>(value);
    if (meeting != nullptr && meeting != &phi && loop.contains(meeting))
      steps.append(meeting->incoming_values().begin(), meeting->incoming_values().end());
    else
      steps.push_back(value);
  }
  std::optional<int64_t> step;
  for (Value* value : steps) {
    const auto* gep = dyn_cast<GEPOperator>(value);
    if (gep == nullptr || !gep->isInBounds() || gep->getPointerOperand() != &phi) return std::nullopt;
    const auto* offset =
        dyn_cast<SCEVConstant>(evolution.getMinusSCEV(evolution.getSCEV(value), evolution.getSCEV(&phi)));
    if (offset == nullptr || offset->getAPInt().isZero() || offset->getAPInt().getMinSignedBits() > 64)
      return std::nullopt;
    const int64_t this_step = offset->getAPInt().getSExtValue();
    if (step && *step != this_step) return std::nullopt;
    step = this_step;
  }
  return step;
}

// A header phi {start,+,step} that never wraps back onto an earlier value:
// then start + step * t is exact for every trip count t reached, and t is
// recovered from the phi. A 64-bit one with an odd step gives t modulo
// 2^64 even if it wraps.
std::optional<TripCounter> find_trip_counter(Loop& loop, ScalarEvolution& evolution) {
  BasicBlock* predecessor = loop.getLoopPredecessor();
  if (predecessor == nullptr) return std::nullopt;
  std::optional<TripCounter> best;
  for (PHINode& phi : loop.getHeader()->phis()) {
    Type* type = phi.getType();
    if (!(type->isIntegerTy() && type->getIntegerBitWidth() <= 64) && !type->isPointerTy()) continue;
    if (!evolution.isSCEVable(type)) continue;
    Value* start = phi.getIncomingValueForBlock(predecessor);
    int64_t signed_step = 0;
    bool may_wrap = false;
    const auto* recurrence = dyn_cast<SCEVAddRecExpr>(evolution.getSCEV(&phi));
    if (recurrence != nullptr && recurrence->getLoop() == &loop && recurrence->isAffine()) {
      const auto* step = dyn_cast<SCEVConstant>(recurrence->getStepRecurrence(evolution));
      if (step == nullptr || step->getAPInt().isZero() || step->getAPInt().getMinSignedBits() > 64) continue;
      may_wrap = !recurrence->hasNoSelfWrap();
      if (may_wrap && (evolution.getTypeSizeInBits(type) != 64 || !step->getAPInt()[0])) continue;
      if (evolution.getSCEV(start) != recurrence->getStart()) continue;
      signed_step = step->getAPInt().getSExtValue();
    } else if (const std::optional<int64_t> step = merged_pointer_step(loop, phi, evolution)) {
      signed_step = *step;
    } else {
      continue;
    }
    const bool descending = signed_step < 0;
    const uint64_t magnitude = descending ? 0 - static_cast<uint64_t>(signed_step) : static_cast<uint64_t>(signed_step);
    const TripCounter counter{&phi, start, magnitude, descending, may_wrap};
    // A step of one needs no division; a power of two a shift.
    auto rank = [](const TripCounter& c) {
      const uint64_t m = c.step_magnitude;
      return m == 1 ? 0 : (m & (m - 1)) == 0 && !c.may_wrap ? 1 : 2;
    };
    if (!best || rank(counter) < rank(*best)) best = counter;
  }
  return best;
}

// Whether the latch leaves on a comparison of `value`: a branch on poison
// is undefined, so on every run that takes the exit `value` is a real
// value, not the poison an inbounds step out of its object or an add that
// wraps against its flags gives.
bool latch_tests(BasicBlock* latch, Value* value) {
  const auto* branch = dyn_cast<BranchInst>(latch->getTerminator());
  if (branch == nullptr || !branch->isConditional()) return false;
  const auto* test = dyn_cast<ICmpInst>(branch->getCondition());
  return test != nullptr && (test->getOperand(0) == value || test->getOperand(1) == value);
}

// The induction's value from the latch, when `exiting` is the latch and
// that value is the phi stepped once more without wrapping: an inbounds
// step of a pointer, an add of an integer that cannot wrap (nuw going up,
// nsw), either tested by the latch, or any plain add of a 64-bit one
// counted modulo 2^64. Then on the trip that leaves by `exiting` it holds
// start + step x (trips + 1) exactly.
Value* stepped_at_exit(Loop& loop, const TripCounter& counter, BasicBlock* exiting, ScalarEvolution& evolution) {
  if (exiting != loop.getLoopLatch()) return nullptr;
  PHINode* phi = counter.induction;
  Value* value = phi->getIncomingValueForBlock(exiting);
  const bool tested = latch_tests(exiting, value);
  const int64_t step =
      counter.descending ? -static_cast<int64_t>(counter.step_magnitude) : static_cast<int64_t>(counter.step_magnitude);
  if (phi->getType()->isPointerTy()) {
    const auto* gep = dyn_cast<GEPOperator>(value);
    if (gep == nullptr || !gep->isInBounds() || gep->getPointerOperand() != phi) return nullptr;
    const auto* offset =
        dyn_cast<SCEVConstant>(evolution.getMinusSCEV(evolution.getSCEV(value), evolution.getSCEV(phi)));
    if (offset == nullptr || offset->getAPInt().getMinSignedBits() > 64 || offset->getAPInt().getSExtValue() != step)
      return nullptr;
    return tested ? value : nullptr;
  }
  auto* add = dyn_cast<BinaryOperator>(value);
  if (add == nullptr || add->getOpcode() != Instruction::Add || add->getOperand(0) != phi) return nullptr;
  const auto* constant = dyn_cast<ConstantInt>(add->getOperand(1));
  if (constant == nullptr || constant->getValue().getMinSignedBits() > 64 || constant->getSExtValue() != step)
    return nullptr;
  const bool flagged = add->hasNoSignedWrap() || add->hasNoUnsignedWrap();
  const bool exact = (counter.may_wrap && !flagged) ||
                     (tested && (add->hasNoSignedWrap() || (add->hasNoUnsignedWrap() && !counter.descending)));
  return exact ? value : nullptr;
}

// The index that counts the runs t + 1 on the edge exiting -> target, when
// the latch `exiting` takes that edge because `stepped` (the pointer
// induction after its step, read exactly) equals a bound from outside the
// loop that is `start` stepped inbounds by one index of elements a step
// long. On that edge stepped == bound; both offsets from start are exact
// (an inbounds offset is computed without wrapping, and the branch on
// their comparison makes neither poison), so index x step = (t + 1) x step.
Value* runs_from_bound(Loop& loop, const TripCounter& counter, BasicBlock* exiting, BasicBlock* target, Value* stepped,
                       DominatorTree& dominators) {
  if (stepped == nullptr || counter.descending || !stepped->getType()->isPointerTy()) return nullptr;
  const auto* branch = dyn_cast<BranchInst>(exiting->getTerminator());
  if (branch == nullptr || !branch->isConditional() || branch->getSuccessor(0) == branch->getSuccessor(1))
    return nullptr;
  const auto* test = dyn_cast<ICmpInst>(branch->getCondition());
  if (test == nullptr || !test->isEquality()) return nullptr;
  Value* bound = test->getOperand(0) == stepped   ? test->getOperand(1)
                 : test->getOperand(1) == stepped ? test->getOperand(0)
                                                  : nullptr;
  if (bound == nullptr || !loop.isLoopInvariant(bound)) return nullptr;
  const unsigned when_equal = test->getPredicate() == ICmpInst::ICMP_EQ ? 0 : 1;
  if (branch->getSuccessor(when_equal) != target) return nullptr;
  const auto* gep = dyn_cast<GEPOperator>(bound);
  if (gep == nullptr || !gep->isInBounds() || gep->getNumIndices() != 1 || gep->getPointerOperand() != counter.start)
    return nullptr;
  const DataLayout& layout = exiting->getModule()->getDataLayout();
  const TypeSize element = layout.getTypeAllocSize(gep->getSourceElementType());
  if (element.isScalable() || element.getFixedSize() != counter.step_magnitude) return nullptr;
  Value* index = gep->getOperand(1);
  if (!index->getType()->isIntegerTy() || index->getType()->getIntegerBitWidth() > 64) return nullptr;
  if (const auto* made = dyn_cast<Instruction>(index);
      made != nullptr && !dominators.dominates(made, exiting->getTerminator()))
    return nullptr;
  return index;
}

// The blocks reachable from `from` inside `loop` without passing its
// header, i.e. later on the same trip.
SmallPtrSet<BasicBlock*, 16> later_on_the_trip(Loop& loop, BasicBlock* from) {
  SmallPtrSet<BasicBlock*, 16> reached;
  SmallVector<BasicBlock*, 16> work(successors(from));
  while (!work.empty()) {
    BasicBlock* block = work.pop_back_val();
    if (block == loop.getHeader() || !loop.contains(block) || !reached.insert(block).second) continue;
    work.append(succ_begin(block), succ_end(block));
  }
  return reached;
}

// A point where the figures of the loop so far are needed: an exit edge
// (exiting -> target), or a call inside the loop (`call`, in `exiting`).
struct Exit {
  BasicBlock* exiting;
  BasicBlock* target;
  CallInst* call = nullptr;
};

// Whether `block` runs exactly once on every trip that goes round and
// whether it runs on the trip that leaves by each exit, as a fixed answer:
// `runs_on_exit[e]`. Empty when the answer depends on the path.
std::optional<SmallVector<bool, 8>> once_per_trip(Loop& loop, BasicBlock* block, ArrayRef<BasicBlock*> latches,
                                                  ArrayRef<Exit> exits, DominatorTree& dominators) {
  for (BasicBlock* latch : latches)
    if (!dominators.dominates(block, latch)) return std::nullopt;
  const SmallPtrSet<BasicBlock*, 16> later = later_on_the_trip(loop, block);
  if (later.contains(block)) return std::nullopt;  // more than once per trip
  SmallVector<bool, 8> runs_on_exit;
  for (const Exit& exit : exits) {
    const bool before = dominators.dominates(block, exit.exiting);
    if (!before && later.contains(exit.exiting)) return std::nullopt;
    runs_on_exit.push_back(before);
  }
  return runs_on_exit;
}

// The calls inside `loop`, or nothing when the loop cannot be charged at
// its exits: an unusual block, or a call where calls are not allowed.
std::optional<SmallVector<Exit, 8>> calls_inside(const Loop& loop, bool calls_allowed) {
  SmallVector<Exit, 8> calls;
  for (BasicBlock* block : loop.blocks()) {
    if (unusual(*block)) return std::nullopt;
    for (Instruction& instruction : *block)
      if (may_commit(instruction)) {
        if (!calls_allowed) return std::nullopt;
        calls.push_back({block, nullptr, cast<CallInst>(&instruction)});
      }
  }
  return calls;
}

SmallVector<Exit, 8> unique_exits(const Loop& loop) {
  SmallVector<Loop::Edge, 8> edges;
  loop.getExitEdges(edges);
  SmallVector<Exit, 8> exits;
  for (const Loop::Edge& edge : edges) {
    auto* exiting = const_cast<BasicBlock*>(edge.first);
    auto* target = const_cast<BasicBlock*>(edge.second);
    const bool seen = llvm::any_of(exits, [&](const Exit& e) { return e.exiting == exiting && e.target == target; });
    if (!seen) exits.push_back({exiting, target});
  }
  return exits;
}

}  // namespace

LoopExitPlan plan_loops_at_exits(LoopInfo& loops, DominatorTree& dominators, ScalarEvolution& evolution,
                                 BlockPlans& plans, bool calls_allowed) {
  LoopExitPlan plan;
  if (loops.empty()) return plan;
  DenseMap<const BasicBlock*, size_t> index;
  for (size_t i = 0; i < plans.size(); ++i) index[plans[i].block] = i;
  DenseMap<std::pair<BasicBlock*, BasicBlock*>, size_t> edge_of;
  DenseMap<CallInst*, size_t> call_of;

  for (Loop* loop : loops.getLoopsInPreorder()) {
    if (loop->getNumBlocks() > loop_block_limit) continue;
    const std::optional<SmallVector<Exit, 8>> calls = calls_inside(*loop, calls_allowed);
    if (!calls) continue;
    const std::optional<TripCounter> counter = find_trip_counter(*loop, evolution);
    if (!counter) {
      LLVM_DEBUG(dbgs() << "metering: no trip counter in loop at " << loop->getHeader()->getName() << "\n");
      continue;
    }
    SmallVector<BasicBlock*, 4> latches;
    loop->getLoopLatches(latches);
    SmallVector<Exit, 8> exits = unique_exits(*loop);
    if (latches.empty() || exits.empty()) continue;
    exits.append(calls->begin(), calls->end());

    SmallVector<ExitCharge, 8> charges(exits.size(), ExitCharge{*counter, 0, 0, 0, 0});
    unsigned moved = 0;
    for (BasicBlock* block : loop->blocks()) {
      if (loops.getLoopFor(block) != loop) continue;
      BlockPlan& moving = plans[index[block]];
      if (moving.cost == 0) continue;
      const std::optional<SmallVector<bool, 8>> runs = once_per_trip(*loop, block, latches, exits, dominators);
      if (!runs) continue;
      for (size_t e = 0; e < exits.size(); ++e) {
        charges[e].cost_per_trip += moving.cost;
        charges[e].constant_per_trip ^= moving.constant;
        if ((*runs)[e]) {
          charges[e].cost_on_exit += moving.cost;
          charges[e].constant_on_exit ^= moving.constant;
        }
      }
      moving.at_exits = true;
      ++moved;
    }
    if (moved == 0) continue;
    for (size_t e = 0; e < exits.size(); ++e) {
      if (exits[e].call != nullptr) {
        auto [slot, inserted] = call_of.try_emplace(exits[e].call, plan.calls.size());
        if (inserted) plan.calls.push_back({exits[e].call, {}});
        plan.calls[slot->second].charges.push_back(charges[e]);
        continue;
      }
      const auto key = std::make_pair(exits[e].exiting, exits[e].target);
      auto [slot, inserted] = edge_of.try_emplace(key, plan.edges.size());
      if (inserted) plan.edges.push_back({exits[e].exiting, exits[e].target, {}});
      ExitCharge charge = charges[e];
      charge.stepped = stepped_at_exit(*loop, *counter, exits[e].exiting, evolution);
      charge.runs = runs_from_bound(*loop, *counter, exits[e].exiting, exits[e].target, charge.stepped, dominators);
      plan.edges[slot->second].charges.push_back(charge);
    }
    ++plan.loops;
    plan.blocks += moved;
  }
  return plan;
}

namespace {

// The inverse of an odd number modulo 2^64, by Newton's iteration (each
// step doubles the number of correct low bits, from 3).
uint64_t inverse_of_odd(uint64_t odd) {
  uint64_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// The induction's value as the block being charged receives it: through a
// phi of its own where it has one predecessor. The code generator's
// canonicalisation of frozen inductions, which runs just before strength
// reduction, deletes every freeze that uses an integer induction phi or
// its step directly (and drops the step's no-wrap flags); one that uses
// this phi it leaves alone. Pointer inductions it does not touch.
Value* received_in_block(IRBuilderBase& builder, Value* induction) {
  BasicBlock* block = builder.GetInsertBlock();
  BasicBlock* from = block->getSinglePredecessor();
  if (!induction->getType()->isIntegerTy() || from == nullptr || from == block) return induction;
  PHINode* received = PHINode::Create(induction->getType(), 1, "metering.trips", block->getFirstNonPHI());
  received->addIncoming(induction, from);
  return received;
}

// The back edges taken so far: exact because the induction never wraps
// back, so |induction - start| < 2^width and is a multiple of the step; or,
// for a 64-bit one that may wrap, exact modulo 2^64.
// Read from `stepped` instead of the phi, the same gives trips + 1.
Value* emit_trips(IRBuilderBase& builder, const TripCounter& counter, Value* stepped) {
  Type* word = builder.getInt64Ty();
  // Frozen, so that scalar evolution sees an opaque value here: otherwise
  // loop strength reduction turns trips x cost back into a counter that
  // the loop steps on every trip, which is what the exit charge avoids.
  Value* now = builder.CreateFreeze(received_in_block(builder, stepped != nullptr ? stepped : counter.induction));
  Value* start = counter.start;
  if (now->getType()->isPointerTy()) {
    Type* address = builder.GetInsertBlock()->getModule()->getDataLayout().getIntPtrType(now->getType());
    now = builder.CreatePtrToInt(now, address);
    start = builder.CreatePtrToInt(start, address);
  }
  const bool from_zero = isa<Constant>(start) && cast<Constant>(start)->isNullValue();
  Value* distance = counter.descending ? builder.CreateSub(start, now)
                    : from_zero        ? now
                                       : builder.CreateSub(now, start);
  distance = builder.CreateZExtOrTrunc(distance, word);
  if (counter.step_magnitude == 1) return distance;
  if (counter.may_wrap) return builder.CreateMul(distance, builder.getInt64(inverse_of_odd(counter.step_magnitude)));
  return builder.CreateExactUDiv(distance, builder.getInt64(counter.step_magnitude));
}

}  // namespace

ExitFigures emit_exit_figures(IRBuilderBase& builder, ArrayRef<ExitCharge> charges,
                              function_ref<uint64_t(uint64_t)> widen) {
  Value* fuel = nullptr;
  Value* signature = nullptr;
  auto combine = [&](Value*& total, Instruction::BinaryOps operation, Value* part) {
    total = total == nullptr ? part : builder.CreateBinOp(operation, total, part);
  };
  for (const ExitCharge& charge : charges) {
    // `count` is the trips t, or t + 1 when read after the step.
    const bool after_step = charge.stepped != nullptr;
    Value* count = charge.runs != nullptr ? builder.CreateSExtOrTrunc(charge.runs, builder.getInt64Ty())
                                          : emit_trips(builder, charge.counter, charge.stepped);
    Value* cost = builder.CreateMul(count, builder.getInt64(charge.cost_per_trip));
    // Modulo 2^64, as the fuel counter adds: t x c + e = (t + 1) x c + (e - c).
    const uint64_t rest = after_step ? charge.cost_on_exit - charge.cost_per_trip : charge.cost_on_exit;
    if (rest != 0) cost = builder.CreateAdd(cost, builder.getInt64(rest));
    combine(fuel, Instruction::Add, cost);
    // The per-trip constants go in when t is odd: the count's lowest bit
    // times them (a multiplication by 0 or 1), then the constants of the
    // even case, which join the others. Read after the step the count is
    // t + 1, so the even case is the one with the trips' constants. The
    // widening is linear, so it applies to each part alike.
    const uint64_t even = after_step ? charge.constant_on_exit ^ charge.constant_per_trip : charge.constant_on_exit;
    if (charge.constant_per_trip != 0) {
      Value* odd = builder.CreateAnd(count, builder.getInt64(1));
      combine(signature, Instruction::Xor, builder.CreateMul(odd, builder.getInt64(widen(charge.constant_per_trip))));
    }
    if (widen(even) != 0 || signature == nullptr) combine(signature, Instruction::Xor, builder.getInt64(widen(even)));
  }
  return {fuel, signature};
}

}  // namespace metering
