// The pass's command-line options, all declared here, each with a long
// greppable name and a description, and folded into one MeteringOptions.
#include "metering/pass/metering_options.h"

#include "llvm/Support/CommandLine.h"

using namespace llvm;

static cl::opt<bool> MeteringAccumulateInRegisters(
    "metering-accumulate-in-registers", cl::init(true),
    cl::desc("Keep a function's pending fuel and signature in local values and add them to "
             "the thread-locals only before calls, invokes, resumes and returns; when false, "
             "every block updates the thread-locals itself"));

static cl::opt<bool> MeteringCarryOffsets(
    "metering-carry-offsets", cl::init(true),
    cl::desc("With the pending figures in registers, let them differ from the exact figures by "
             "an offset fixed for each point, which every flush takes off: offsets chosen "
             "along a spanning forest of the blocks, most frequent first, leave metering only "
             "in the blocks that close a cycle; when false, every block is metered where it "
             "runs"));

static cl::opt<bool> MeteringSplitSkipEdges(
    "metering-split-skip-edges", cl::init(true),
    cl::desc("With offsets, give each edge of a two-way branch to a block with other "
             "predecessors (inside one loop, or outside all) an empty block of its own, so "
             "that a triangle's metering can sit on whichever path is less frequent, the "
             "edge that skips the arm included; when false, only existing blocks carry it"));

static cl::opt<bool> MeteringWidenedSignatureConstants(
    "metering-widened-signature-constants", cl::init(true),
    cl::desc("Carry sign-extended 32-bit signature immediates in the code, which x86-64 folds "
             "into the xor, and widen the pending signature at every flush through a "
             "per-function bijective linear map, so that each block's effective constant is a "
             "full 64-bit value; when false, the code carries the 64-bit constants themselves"));

static cl::opt<bool> MeteringLoopsAtExits(
    "metering-loops-at-exits", cl::init(true),
    cl::desc("Charge a loop that calls nothing at its exits: each block that runs once per "
             "trip adds its cost times the trips taken and folds its constant when that "
             "number is odd, read from an induction variable at the exit, instead of "
             "metering every trip; when false, every block is metered where it runs"));

static cl::opt<std::string> MeteringModuleKey(
    "metering-module-key", cl::init(""),
    cl::desc("Key from which the module's block signature constants derive (default: the "
             "base name of the module's source file)"));

namespace metering {

MeteringOptions MeteringOptions::from_command_line() {
  MeteringOptions options;
  options.accumulate_in_registers = MeteringAccumulateInRegisters;
  options.carry_offsets = MeteringCarryOffsets;
  options.split_skip_edges = MeteringSplitSkipEdges;
  options.widened_signature_constants = MeteringWidenedSignatureConstants;
  options.loops_at_exits = MeteringLoopsAtExits;
  options.module_key = MeteringModuleKey;
  return options;
}

}  // namespace metering
