// The greedy choice among the literals of one clause, shared by both walks.
#pragma once

#include <cstdint>

#include "algorithms/satisfiability/native_sat/solver_state.h"

namespace native_sat {

// A break weighs as much as this many occurrences in a variable's score.
inline constexpr uint64_t break_weight = 1000;

// Scanned from position 0: least break_weight * (capped) break count +
// occurrence total, the earlier literal winning ties, the scan ending once
// the best break count is below 2. `capped_breaks(t, cap)` is literal t's
// break count, or `cap` if smaller; `occurrence_total(v)` is variable v's
// number of occurrences.
template <typename CappedBreaks, typename OccurrenceTotal>
[[gnu::always_inline]] inline uint64_t pick_greedy_by(const Literal* literals, uint64_t length,
                                                      CappedBreaks&& capped_breaks,
                                                      OccurrenceTotal&& occurrence_total) {
  uint64_t best_break = UINT64_MAX;
  uint64_t best_score = UINT64_MAX;
  uint64_t best_var = variable_of(literals[0]);
  for (uint64_t t = 0; t < length; ++t) {
    const uint64_t v = variable_of(literals[t]);
    const uint64_t breaks = capped_breaks(t, best_break);
    const uint64_t score = breaks * break_weight + occurrence_total(v);
    if (score < best_score) {
      best_break = breaks;
      best_var = v;
      best_score = score;
    }
    if (best_break < 2) break;
  }
  return best_var;
}

}  // namespace native_sat
