/*
 * Builds the plan of a function in a fixed order: costs and constants block by block, then flush
 * points, loop exits and offsets, each stage reading what the earlier ones stored. No instruction
 * is inserted here; the function changes only by the marks put on terminators at the end.
 * `exit_blocks` is left empty.
 */
#include "metering/pass/function_plan.h"

#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "metering/pass/commit_points.h"
#include "metering/pass/runtime_symbols.h"
#include "metering/pass/signature_constants.h"

using namespace llvm;

namespace metering {
namespace {

// One unit per instruction that does work. Free: phis, debug and other
// annotation intrinsics, and the control transfers that compute nothing
// (unconditional branch, return, unreachable). So a block that only jumps
// costs 0 and carries no metering.
uint64_t block_cost(const BasicBlock& block) {
  // A phi, an add, a compare and a conditional branch cost 3: only the phi is free.
  uint64_t cost = 0;
  for (const Instruction& instruction : block) {
    if (isa<PHINode>(instruction) || isa<ReturnInst>(instruction) || isa<UnreachableInst>(instruction) ||
        instruction.isDebugOrPseudoInst())
      continue;
    if (const auto* intrinsic = dyn_cast<IntrinsicInst>(&instruction);
        intrinsic != nullptr && intrinsic->isAssumeLikeIntrinsic())
      continue;
    if (const auto* branch = dyn_cast<BranchInst>(&instruction); branch != nullptr && branch->isUnconditional())
      continue;
    ++cost;
  }
  return cost;
}

FlushPoints flush_points_of(Function& function) {
  FlushPoints points;
  for (BasicBlock& block : function)
    for (Instruction& instruction : block) {
      // A return is neither a call nor a resume, so no instruction enters `all` twice.
      if (may_commit(instruction) || isa<ResumeInst>(instruction)) points.all.push_back(&instruction);
      if (auto* ret = dyn_cast<ReturnInst>(&instruction)) {
        points.all.push_back(ret);
        points.returns.push_back(ret);
      }
    }
  return points;
}

}  // namespace

FunctionPlan plan_function(FunctionAnalyses& analyses, StringRef module_key, const MeteringOptions& options) {
  Function& function = analyses.function;
  FunctionPlan plan;
  uint64_t ordinal = 0;
  for (BasicBlock& block : function) {
    // A block that does no work is never metered: it has no constant in
    // the signature.
    const uint64_t cost = block_cost(block);
    // The ordinal also advances over blocks of cost 0: with costs 3, 0 and 2, the third block's
    // constant is made from ordinal 2, not 1.
    const uint64_t constant =
        cost == 0 ? 0
                  : signature_constant(module_key, function.getName(), ordinal, options.widened_signature_constants);
    plan.blocks.push_back({&block, cost, constant});
    ++ordinal;
  }
  plan.flush_points = flush_points_of(function);
  const bool with_offsets = options.carry_offsets;
  // Must precede the offsets, which are planned from these exits and the same blocks. Without
  // loops, or with the option off, `exits` keeps its default.
  if (options.loops_at_exits && !analyses.loops().empty())
    plan.exits = plan_loops_at_exits(analyses.loops(), analyses.dominators(), analyses.evolution(), plan.blocks,
                                     options.accumulate_in_registers);
  if (with_offsets)
    plan.offsets = plan_offsets(function, plan.blocks, plan.exits, plan.flush_points.all, analyses.frequencies(),
                                analyses.probabilities());
  for (size_t i = 0; i < plan.blocks.size(); ++i) {
    const BlockPlan& block = plan.blocks[i];
    // `offsets->blocks` is indexed like `plan.blocks`. A block with a cost but a zero offset adds
    // nothing where it runs, so its figures are carried elsewhere. Excluding `at_exits` keeps the
    // two marks apart.
    const bool rides = plan.offsets && !block.at_exits && block.cost != 0 && plan.offsets->blocks[i].zero();
    if (rides) mark(block.block->getTerminator(), merged_mark);
    if (block.at_exits) mark(block.block->getTerminator(), at_exits_mark);
  }
  return plan;
}

}  // namespace metering
