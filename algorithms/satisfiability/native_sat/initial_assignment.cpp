/*
 * Turns the seed and the sizes of the occurrence lists into the search's starting values. The
 * generator is advanced in place, so whatever draws from it next continues after the last
 * variable.
 */
#include "algorithms/satisfiability/native_sat/initial_assignment.h"

namespace native_sat {

satisfiability::Xoshiro256ppStream solver_generator(const uint8_t (&seed)[sat_abi::seed_bytes]) {
  uint64_t value = 0;
  // Byte 7 goes in first and ends up highest: seed bytes 1, 2, 0, ... give 0x0201.
  for (int b = 7; b >= 0; --b) value = (value << 8) | seed[b];
  return satisfiability::expand_u64_seed(value);
}

bool draw_initial_value(satisfiability::Xoshiro256ppStream& rng, uint64_t p, uint64_t q) {
  if (q != 0 && static_cast<double>(p) / static_cast<double>(q) <= 1.0) return satisfiability::unit_float(rng) < 0.003;
  // Reached when p > q or q is 0: p = 3, q = 1 gives 3.25 / 5.2 = 0.625, and an unused variable
  // 0.25 / 1.2, about 0.21.
  const double positive_bias = (static_cast<double>(p) + 0.25) / (static_cast<double>(p + q) + 1.2);
  return satisfiability::bernoulli_draw(rng, positive_bias);
}

support::Vec<uint8_t> draw_initial_assignment(const OccurrenceTable& pos_occurrences,
                                              const OccurrenceTable& neg_occurrences,
                                              const support::Vec<uint8_t>& forced_true,
                                              const support::Vec<uint8_t>& forced_false,
                                              satisfiability::Xoshiro256ppStream& rng) {
  const uint64_t variable_count = pos_occurrences.size();
  auto assignment = support::Vec<uint8_t>::zeroed(variable_count);
  for (uint64_t v = 0; v < variable_count; ++v) {
    // Drawing before the forced checks keeps later variables' draws independent of which ones are
    // forced.
    const bool drawn = draw_initial_value(rng, pos_occurrences[v].size(), neg_occurrences[v].size());
    if (forced_true[v])
      assignment[v] = 1;
    else if (forced_false[v])
      assignment[v] = 0;
    else
      assignment[v] = drawn ? 1 : 0;
  }
  return assignment;
}

}  // namespace native_sat
