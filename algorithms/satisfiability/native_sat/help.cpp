/*
 * Hands one fixed line of text to the standard output writer.
 */
#include "algorithms/satisfiability/native_sat/solve_challenge.h"
#include "support/stdout_writer.h"

namespace native_sat {

void print_help() { support::print_stdout("No help information available.\n"); }

}  // namespace native_sat
