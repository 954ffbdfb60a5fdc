// The pass's options, read from the command line once, when the pass is
// built, and passed down as one record: no helper reads a global.
#pragma once

#include <string>

namespace metering {

struct MeteringOptions {
  // False: every block updates the thread-locals itself.
  bool accumulate_in_registers = true;
  // With pending figures in registers: carry them with offsets chosen
  // along a spanning forest of the blocks, so that only the blocks closing
  // a cycle carry metering.
  bool carry_offsets = true;
  // With offsets: the edge that skips a branch's arm gets a block of its
  // own, which may carry the triangle's metering instead of the arm.
  bool split_skip_edges = true;
  // Short immediates in the code, widened at each flush.
  bool widened_signature_constants = true;
  // A loop that calls nothing is charged at its exits, trips times its cost.
  bool loops_at_exits = true;
  // Key of the signature constants; empty: the module's source file name.
  std::string module_key;

  static MeteringOptions from_command_line();
};

}  // namespace metering
