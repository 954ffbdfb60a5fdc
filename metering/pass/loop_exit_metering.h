// Loops charged at their exits.
//
// Nobody reads a function's pending figures between its flush points (the
// calls that may commit, commit_points.h, resumes and returns). So a block
// that runs exactly once on every trip round a loop need not be metered
// where it runs: the edge by which the loop is left can
// charge, once, its cost times the number of times it ran and its constant
// when that number is odd (the signature is an exclusive-or, so an even
// number of folds cancels). That number is read at the exit from an
// induction variable: the header phi `v` that scalar evolution knows as
// {start,+,step} without self-wrap holds start + step * trips, where trips
// counts the back edges taken; a block that dominates the exiting block has
// also run on the trip that exits, once more.
//
// A plain call inside the loop is a flush point too: it is charged the
// loop's figures so far (CallCharge), which the figures then hold back as
// a credit until the next charge. Blocks whose count cannot be read this
// way (those that run on some trips only, or more than once per trip, or
// whose run on the exiting trip depends on the path) keep their own
// metering, as do all blocks of loops without such an induction variable,
// with an invoke or another unusual terminator inside, and, with the
// figures in memory, with a call inside.
#pragma once

#include <cstdint>

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "metering/pass/block_plan.h"

namespace llvm {
class BasicBlock;
class CallInst;
class DominatorTree;
class Function;
class IRBuilderBase;
class LoopInfo;
class PHINode;
class ScalarEvolution;
class Value;
}  // namespace llvm

namespace metering {

// How the trips a loop has taken are read wherever its header dominates:
// |induction - start| / step_magnitude, the induction moving down when
// `descending`. A 64-bit induction with an odd step may wrap round
// (`may_wrap`): the trips are then |induction - start| times the inverse of
// the step modulo 2^64, which is all the 64-bit fuel counter and the
// parity need.
struct TripCounter {
  llvm::PHINode* induction;
  llvm::Value* start;
  uint64_t step_magnitude;
  bool descending;
  bool may_wrap;
};

// What leaving one loop by one edge charges: with t the trips taken,
// t * cost_per_trip + cost_on_exit, and constant_on_exit ^ (t odd ?
// constant_per_trip : 0). The *_on_exit parts belong to the blocks that
// also ran on the exiting trip.
//
// An exit taken from the loop's latch may read the induction after the
// step of the trip that leaves (`stepped`, the phi's value from the latch):
// it counts t + 1 with nothing to subtract, and every block charged at
// the exits has run on the trip that leaves from the latch, so the charge
// is (t + 1) x cost_per_trip alone.
//
// When that exit is taken because the stepped pointer equals a bound made
// before the loop as `start` stepped inbounds by an index of whole steps
// (the end of an array walked from its start), the index is the t + 1
// itself (`runs`): the charge reads the array's length instead of the
// distance the pointer went.
struct ExitCharge {
  TripCounter counter;
  uint64_t cost_per_trip;
  uint64_t cost_on_exit;
  uint64_t constant_per_trip;
  uint64_t constant_on_exit;
  llvm::Value* stepped = nullptr;
  llvm::Value* runs = nullptr;
};

// An edge out of one loop or more (a break out of nested loops leaves each
// of them), with the charges of every loop it leaves.
struct ExitEdge {
  llvm::BasicBlock* exiting;
  llvm::BasicBlock* target;
  llvm::SmallVector<ExitCharge, 2> charges;
};

// A call inside one loop or more: before it, the figures of those loops so
// far reach the thread-locals with everything else pending; after it, the
// pending figures hold them back as a credit (fuel subtracted, constants
// folded again), which the next call or the exit charge cancels.
struct CallCharge {
  llvm::CallInst* call;
  llvm::SmallVector<ExitCharge, 2> charges;
};

struct LoopExitPlan {
  llvm::SmallVector<ExitEdge, 8> edges;
  llvm::SmallVector<CallCharge, 4> calls;
  unsigned loops = 0;   // loops charged at their exits
  unsigned blocks = 0;  // plans moved to the exits
};

// Decides which loops of a function are charged at their exits and marks
// the plans of the blocks that move there (`at_exits`). Runs on the
// function as the optimiser left it, before anything is inserted. Loops
// with calls inside qualify only when `calls_allowed` (the pending figures
// live in registers, which can hold the credit).
LoopExitPlan plan_loops_at_exits(llvm::LoopInfo& loops, llvm::DominatorTree& dominators,
                                 llvm::ScalarEvolution& evolution, BlockPlans& plans, bool calls_allowed);

// The figures one exit edge adds, computed at the builder's insertion
// point as i64 values; `widen` maps each signature constant to the one the
// code carries there.
struct ExitFigures {
  llvm::Value* fuel;
  llvm::Value* signature;
};
ExitFigures emit_exit_figures(llvm::IRBuilderBase& builder, llvm::ArrayRef<ExitCharge> charges,
                              llvm::function_ref<uint64_t(uint64_t)> widen);

}  // namespace metering
