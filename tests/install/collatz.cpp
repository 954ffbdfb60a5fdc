// The outside project's own library: plain code with loops and branches,
// which the installed metering pass meters like the solver module.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint64_t collatz_total_steps(uint64_t below) {
  uint64_t total = 0;
  for (uint64_t start = 1; start < below; ++start) {
    for (uint64_t n = start; n != 1; ++total) n = n % 2 ? 3 * n + 1 : n / 2;
  }
  return total;
}
