// The search schedule: the flip budget and the walk-probability controller,
// both fixed by the formula's size. All arithmetic is IEEE double precision,
// evaluated in the order written and never contracted into fused
// multiply-adds, so every platform derives the same figures.
#pragma once

#include <cmath>
#include <cstdint>

#include "challenges/satisfiability/random_sources.h"

namespace native_sat {

struct SearchSchedule {
  uint64_t max_flips = 0;        // 0: no search at all
  uint64_t adjust_interval = 0;  // at least 12 whenever max_flips > 0
  double reset_threshold = 0.0;
};

// The walk probability and the list length it was last tuned against.
struct NoiseController {
  static constexpr double base_noise = 0.52;
  // (1 - 0.8) * 0.52 in double precision: one unit in the last place below
  // the double nearest 0.104.
  static constexpr double decay_addend = 0.10399999999999998;

  double noise = base_noise;
  uint64_t last_unsat_count = 0;
};

// Truncates toward zero and saturates: negative or NaN gives 0, 2^64 or more
// gives 2^64 - 1.
uint64_t saturating_count(double value);

// m / n and literal_total / m, each count converted to double first.
double clause_ratio_of(uint64_t variable_count, uint64_t clause_count);
double mean_clause_length_of(uint64_t literal_total, uint64_t clause_count);

// The budget and controller figures. When max_flips is 0 the other two
// fields are left at 0 (they are never evaluated).
SearchSchedule build_search_schedule(uint64_t variable_count, double clause_ratio, double mean_clause_length);

// One controller run against `unsat_count`, the current list length
// including stale entries: a relative drop above `reset_threshold` snaps the
// noise back to its base value, a smaller drop decays it toward the base, a
// non-drop raises it by up to 0.025, never above 0.9.
inline void adjust_noise(NoiseController& controller, double reset_threshold, uint64_t unsat_count) {
#pragma clang fp contract(off)
  const uint64_t last = controller.last_unsat_count;
  const double divisor = static_cast<double>(last > 1 ? last : 1);
  if (unsat_count < last) {
    const double gain = static_cast<double>(last - unsat_count) / divisor;
    if (gain > reset_threshold)
      controller.noise = NoiseController::base_noise;
    else
      controller.noise = controller.noise * 0.8 + NoiseController::decay_addend;
  } else {
    const double rise = std::fmin(static_cast<double>(unsat_count - last) / divisor, 1.0);
    controller.noise = std::fmin(controller.noise + rise * 0.025, 0.9);
  }
  controller.last_unsat_count = unsat_count;
}

}  // namespace native_sat
