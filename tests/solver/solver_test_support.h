// Helpers shared by the solver's tests: literal tables to clause lists, a
// recording save callback, and a clause-by-clause checker that shares no
// code with the solver.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "abi/boundary_layout.h"
#include "algorithms/satisfiability/native_sat/initial_assignment.h"
#include "algorithms/satisfiability/native_sat/occurrences.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"
#include "challenges/satisfiability/random_sources.h"

namespace solver_test {

using Table = std::vector<std::vector<int32_t>>;

// Table rows print as their names in test listings.
template <typename Case>
requires requires(const Case& c) {
  { c.name } -> std::convertible_to<const char*>;
}
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

inline native_sat::ClauseList make_clauses(const Table& table) {
  native_sat::ClauseList clauses;
  for (const auto& row : table) {
    native_sat::Clause clause;
    for (const int32_t literal : row) clause.push(literal);
    clauses.push(std::move(clause));
  }
  return clauses;
}

inline Table to_table(const native_sat::ClauseList& clauses) {
  Table table;
  for (const auto& clause : clauses) table.emplace_back(clause.begin(), clause.end());
  return table;
}

template <typename T>
std::vector<T> to_vector(const support::Vec<T>& values) {
  return std::vector<T>(values.begin(), values.end());
}

// Independent of the solver: every clause must hold a literal made true by
// `assignment` (entry v - 1 is variable v), and every variable must be named
// within range.
inline bool satisfies(const Table& clauses, const std::vector<uint8_t>& assignment) {
  for (const auto& clause : clauses) {
    bool satisfied = false;
    for (const int32_t literal : clause) {
      const int64_t variable = literal < 0 ? -static_cast<int64_t>(literal) : literal;
      if (variable < 1 || static_cast<uint64_t>(variable) > assignment.size()) return false;
      const bool value = assignment[static_cast<size_t>(variable - 1)] != 0;
      if ((literal > 0) == value) satisfied = true;
    }
    if (!satisfied) return false;
  }
  return true;
}

// The 1-based numbers of the variables that `assignment` makes true.
inline std::vector<uint64_t> true_variables(const std::vector<uint8_t>& assignment) {
  std::vector<uint64_t> variables;
  for (size_t v = 0; v < assignment.size(); ++v)
    if (assignment[v]) variables.push_back(v + 1);
  return variables;
}

// A save callback that copies every saved assignment; when `refuse` is set
// it answers each save with an error object and counts their releases.
class RecordingCallback {
 public:
  std::vector<std::vector<uint8_t>> saves;
  bool refuse = false;
  int errors_released = 0;

  sat_abi::SaveCallback callback() { return {this, &table()}; }

 private:
  struct RefusalError {
    sat_abi::ErrorObject base;
    RecordingCallback* owner;
  };

  static void release_error(sat_abi::ErrorObject* error) {
    auto* refusal = reinterpret_cast<RefusalError*>(error);
    ++refusal->owner->errors_released;
    delete refusal;
  }
  static uint64_t display_error(const sat_abi::ErrorObject*, char*, uint64_t) { return 0; }
  static constexpr sat_abi::ErrorTable error_table{&release_error, &display_error};

  static sat_abi::ResultWord invoke(void* object, const sat_abi::Solution* solution) {
    auto* self = static_cast<RecordingCallback*>(object);
    const auto& assignment = solution->assignment;
    self->saves.emplace_back(assignment.data, assignment.data + assignment.length);
    if (!self->refuse) return sat_abi::success;
    auto* error = new RefusalError{{&error_table}, self};
    return sat_abi::result_of(&error->base);
  }
  static void release_object(void*) {}
  static const sat_abi::SaveCallbackTable& table() {
    static const sat_abi::SaveCallbackTable operations{
        &release_object, sizeof(RecordingCallback), alignof(RecordingCallback), &invoke, &invoke, &invoke};
    return operations;
  }
};

// A generator whose next draw r has r / 2^64 in [low, high) and, when
// `modulus` is non-zero, r mod modulus == residue. Found by trying integer
// seeds in turn.
inline satisfiability::Xoshiro256ppStream generator_drawing(double low, double high, uint64_t modulus = 0,
                                                            uint64_t residue = 0) {
  for (uint64_t seed = 0;; ++seed) {
    satisfiability::Xoshiro256ppStream rng = satisfiability::expand_u64_seed(seed);
    satisfiability::Xoshiro256ppStream probe = rng;
    const uint64_t r = probe.next64();
    const double fraction = static_cast<double>(r >> 11) * 0x1.0p-53;
    if (fraction >= low && fraction < high && (modulus == 0 || r % modulus == residue)) return rng;
  }
}

inline bool same_generator(const satisfiability::Xoshiro256ppStream& a, const satisfiability::Xoshiro256ppStream& b) {
  return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3;
}

}  // namespace solver_test

namespace solver_test {

// A search state over `clauses` with the given values (entry v is variable
// v + 1), built with the solver's own list, count and unsat-list builders.
template <typename Count = uint8_t>
native_sat::SolverState<Count> make_state(const Table& clauses, std::vector<uint8_t> values) {
  native_sat::SolverState<Count> state;
  state.variable_count = values.size();
  state.clauses = make_clauses(clauses);
  native_sat::build_occurrence_lists(state.clauses, values.size(), state.pos_occurrences, state.neg_occurrences);
  state.assignment = support::Vec<uint8_t>::zeroed(values.size());
  for (size_t v = 0; v < values.size(); ++v) state.assignment[v] = values[v];
  state.true_counts = native_sat::count_true_literals<Count>(state.clauses, state.assignment);
  state.unsat_clauses = native_sat::list_unsatisfied(state.true_counts);
  state.rng = satisfiability::expand_u64_seed(1);
  return state;
}

template <typename T>
support::Vec<T> make_vec(const std::vector<T>& values) {
  support::Vec<T> vec;
  for (const T& value : values) vec.push(value);
  return vec;
}

}  // namespace solver_test
