// `satrun verify`: an assignment checked clause by clause against a DIMACS
// formula by the runner's own checker, against the same records a solve
// hands to the module.
#include <iostream>

#include "host/assignment_check.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/input_stream.h"

namespace host {
namespace {

// No result file for n variables is longer than this: each value takes at
// most a dozen bytes with its separator, and room is left for comment
// lines. Reading stops there, so an endless input is refused instead of
// filling memory.
uint64_t longest_result(uint64_t variable_count) { return 32 * (variable_count + 1) + (uint64_t{16} << 20); }

std::string read_result_file(const std::string& path, uint64_t variable_count) {
  InputStream input = InputStream::open(path);
  const uint64_t limit = longest_result(variable_count);
  std::string text;
  char piece[1 << 16];
  for (std::size_t got; (got = input.read(piece, sizeof piece)) > 0;) {
    if (text.size() + got > limit)
      throw InputError(input.name() + ": longer than any result for " + std::to_string(variable_count) +
                       " variables (" + std::to_string(limit) + " bytes)");
    text.append(piece, got);
  }
  return text;
}

}  // namespace

int run_verify(const VerifyOptions& options) {
  const std::string& cnf_path = options.cnf_path;
  const std::string& solution_path = options.solution_path;
  if (cnf_path == "-" && solution_path == "-") throw InputError("--cnf and --solution cannot both be standard input");
  DimacsOptions reading;
  reading.keep_clause_lines = true;
  const DimacsFormula formula = read_dimacs_file(cnf_path, reading);
  const HostChallenge& challenge = formula.challenge;
  const ReadAssignment assignment =
      parse_assignment(read_result_file(solution_path, challenge.variable_count()),
                       solution_path == "-" ? "<stdin>" : solution_path, challenge.variable_count());
  const std::string read_as = std::string("the assignment was read as ") + assignment_form_name(assignment.form) + "\n";
  const auto failing = first_unsatisfied_clause(challenge.view(), assignment.values);
  if (options.quiet) return failing ? 1 : 0;
  if (!failing) {
    std::cout << "satisfied: the assignment satisfies all " << challenge.clause_count() << " clauses of " << cnf_path
              << '\n'
              << read_as;
    return 0;
  }
  std::cout << "not satisfied: clause " << *failing + 1 << " of " << challenge.clause_count() << " (" << cnf_path
            << " line " << formula.clause_lines[*failing] << "):";
  for (int32_t literal : challenge.clause(*failing)) std::cout << ' ' << literal;
  std::cout << " 0\n" << read_as;
  return 1;
}

}  // namespace host
