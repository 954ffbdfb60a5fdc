#include "algorithms/satisfiability/native_sat/solve_challenge.h"

#include <cstdint>
#include <utility>

#include "algorithms/satisfiability/native_sat/initial_assignment.h"
#include "algorithms/satisfiability/native_sat/preprocess.h"
#include "algorithms/satisfiability/native_sat/report.h"
#include "algorithms/satisfiability/native_sat/schedule.h"
#include "algorithms/satisfiability/native_sat/search.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {
namespace {

uint64_t longest_clause(const ClauseList& clauses) {
  uint64_t longest = 0;
  for (const Clause& clause : clauses)
    if (clause.size() > longest) longest = clause.size();
  return longest;
}

// Everything after preprocessing, for one width of the true counts. The
// state is released when this returns or unwinds.
template <typename Count>
void search_and_report(SimplifiedFormula&& formula, const sat_abi::Challenge& challenge,
                       const sat_abi::SaveCallback& save) {
  SolverState<Count> state = build_solver_state<Count>(std::move(formula), challenge.variable_count, challenge.seed);
  // No clause left: the forced values settle every removed clause and any
  // assignment satisfies the rest, so the drawn one is reported.
  if (state.clauses.empty()) {
    report_solution(save, state.assignment);
    return;
  }
  state.clause_ratio = clause_ratio_of(state.variable_count, state.clauses.size());
  state.mean_clause_length = mean_clause_length_of(state.literal_total, state.clauses.size());
  const SearchSchedule schedule =
      build_search_schedule(state.variable_count, state.clause_ratio, state.mean_clause_length);
  if (schedule.max_flips == 0) return;
  NoiseController controller;
  controller.last_unsat_count = state.unsat_clauses.size();
  if (run_search(state, schedule, controller).outcome == SearchOutcome::solved) report_solution(save, state.assignment);
}

}  // namespace

sat_abi::ResultWord solve_challenge(const sat_abi::Challenge& challenge, const sat_abi::SaveCallback& save,
                                    const boundary::JsonObject* /*hyperparameters*/) {
  save_all_false(save, challenge.variable_count);
  SimplifiedFormula formula = preprocess_clauses(copy_clauses(challenge), challenge.variable_count, challenge.seed);
  if (formula.unsatisfiable) return sat_abi::success;

  // 8-bit counts for every clause of up to 255 literals; wider ones only
  // where an 8-bit count would wrap.
  const uint64_t longest = longest_clause(formula.clauses);
  if (longest <= UINT8_MAX)
    search_and_report<uint8_t>(std::move(formula), challenge, save);
  else if (longest <= UINT32_MAX)
    search_and_report<uint32_t>(std::move(formula), challenge, save);
  else
    search_and_report<uint64_t>(std::move(formula), challenge, save);
  return sat_abi::success;
}

}  // namespace native_sat
