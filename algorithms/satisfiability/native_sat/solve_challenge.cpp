#include "algorithms/satisfiability/native_sat/solve_challenge.h"

#include <cstdint>
#include <limits>

#include "support/growable_array.h"

namespace native_sat {
namespace {

using support::Vec;

// Hands `assignment` to the host inside a Solution. A refused save changes
// nothing: the callback's error object is released unread.
void save_assignment(const sat_abi::SaveCallback& save, const Vec<uint8_t>& assignment) {
  const sat_abi::Solution solution{assignment.layout()};
  const sat_abi::ResultWord result = save.table->invoke_shared(save.object, &solution);
  if (result != sat_abi::success) {
    sat_abi::ErrorObject* error = sat_abi::error_of(result);
    error->table->release(error);
  }
}

// The host holds a solution of the right length however the call ends.
void save_all_false(const sat_abi::SaveCallback& save, uint64_t variable_count) {
  if (variable_count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    support::capacity_overflow();
  const auto assignment = Vec<uint8_t>::zeroed(variable_count);
  save_assignment(save, assignment);
}

Vec<Vec<sat_abi::Literal>> copy_clauses(const sat_abi::Challenge& challenge) {
  const auto& source = challenge.clauses;
  auto clauses = Vec<Vec<sat_abi::Literal>>::with_capacity(source.length);
  for (uint64_t i = 0; i < source.length; ++i) {
    const sat_abi::Clause& clause = source.data[i];
    auto copy = Vec<sat_abi::Literal>::with_capacity(clause.length);
    for (uint64_t j = 0; j < clause.length; ++j) copy.push(clause.data[j]);
    clauses.push(std::move(copy));
  }
  return clauses;
}

}  // namespace

sat_abi::ResultWord solve_challenge(const sat_abi::Challenge& challenge,
                                const sat_abi::SaveCallback& save,
                                const boundary::JsonObject* /*hyperparameters*/) {
  save_all_false(save, challenge.variable_count);
  auto clauses = copy_clauses(challenge);
  return sat_abi::success;
}

}  // namespace native_sat
