/*
 * Each save ends in save_assignment, which calls through the host's own table and drops the error
 * of a refusal, so callers never learn whether a save was accepted.
 */
#include "algorithms/satisfiability/native_sat/report.h"

#include <limits>
#include <utility>

namespace native_sat {

void save_assignment(const sat_abi::SaveCallback& save, const support::Vec<uint8_t>& assignment) {
  const sat_abi::Solution solution{assignment.layout()};
  const sat_abi::ResultWord result = save.table->invoke_shared(save.object, &solution);
  if (result != sat_abi::success) {
    sat_abi::ErrorObject* error = sat_abi::error_of(result);
    error->table->release(error);
  }
}

void save_all_false(const sat_abi::SaveCallback& save, uint64_t variable_count) {
  if (variable_count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) support::capacity_overflow();
  const auto assignment = support::Vec<uint8_t>::zeroed(variable_count);
  save_assignment(save, assignment);
}

void report_solution(const sat_abi::SaveCallback& save, support::Vec<uint8_t>& assignment) {
  // Moving into a local ties the buffer to this scope: it outlives the callback's read and is
  // freed on return.
  const support::Vec<uint8_t> handed = std::move(assignment);
  save_assignment(save, handed);
}

}  // namespace native_sat
