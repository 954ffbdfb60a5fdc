// `satrun verify`: an assignment checked clause by clause against a DIMACS
// formula by the runner's own checker.
#include <iostream>

#include "host/assignment_check.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"

namespace host {

int run_verify(const VerifyOptions& options) {
  const std::string& cnf_path = options.cnf_path;
  const std::string& solution_path = options.solution_path;
  if (cnf_path == "-" && solution_path == "-")
    throw InputError("--cnf and --solution cannot both be standard input");
  const CnfFormula formula = read_dimacs_file(cnf_path);
  const std::vector<uint8_t> assignment =
      parse_assignment(read_input_file(solution_path), solution_path == "-" ? "<stdin>" : solution_path,
                       formula.variable_count);
  const auto failing = first_unsatisfied_clause(formula.clauses, assignment);
  if (options.quiet) return failing ? 1 : 0;
  if (!failing) {
    std::cout << "satisfied: the assignment satisfies all " << formula.clauses.size()
              << " clauses of " << cnf_path << '\n';
    return 0;
  }
  std::cout << "not satisfied: clause " << *failing + 1 << " of " << formula.clauses.size()
            << " (" << cnf_path << " line " << formula.clause_lines[*failing] << "):";
  for (int32_t literal : formula.clauses[*failing]) std::cout << ' ' << literal;
  std::cout << " 0\n";
  return 1;
}

}  // namespace host
