/*
 * Turns the formula's size into search figures: the two ratios feed build_search_schedule, whose
 * budget and interval pass through saturating_count, so a budget that comes out negative or NaN
 * becomes 0 and ends the calculation early.
 */
#include "algorithms/satisfiability/native_sat/schedule.h"

#pragma STDC FP_CONTRACT OFF

namespace native_sat {

uint64_t saturating_count(double value) {
  // Written as a negation so that NaN, which fails every comparison, also returns 0 before the
  // cast.
  if (!(value > 0.0)) return 0;
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

double clause_ratio_of(uint64_t variable_count, uint64_t clause_count) {
  return static_cast<double>(clause_count) / static_cast<double>(variable_count);
}

double mean_clause_length_of(uint64_t literal_total, uint64_t clause_count) {
  return static_cast<double>(literal_total) / static_cast<double>(clause_count);
}

SearchSchedule build_search_schedule(uint64_t variable_count, double clause_ratio, double mean_clause_length) {
  const double n = static_cast<double>(variable_count);
  // 0 up to 80,000 variables, 1 from 120,000 on, linear in between.
  const double size_weight = std::fmin(std::fmax((n + (-80000.0)) / 40000.0, 0.0), 1.0);
  const double interval_floor = size_weight > 0.0 ? 12.0 : 20.0;
  const double q = clause_ratio / 3.0;
  const double log_q = std::log(q);
  const double a = clause_ratio * std::sqrt(mean_clause_length);

  SearchSchedule schedule;
  schedule.max_flips = saturating_count((10000000000.0 - std::sqrt(n) * (a * 100.0 + 2000.0)) / (a + 200.0));
  if (schedule.max_flips == 0) return schedule;
  // For n = 100,000 and ratio 3 the weight is 0.5 and log_q is 0: 37.5 exceeds the floor of 12 and
  // truncates to 37.
  schedule.adjust_interval =
      saturating_count(std::fmax((size_weight * (-25.0) + 50.0) * (std::fmax(log_q, 0.0) + 1.0), interval_floor));
  schedule.reset_threshold = std::fmin(q, 1.0) * 0.05 + 0.15;
  return schedule;
}

}  // namespace native_sat
