// Exceptions through metered frames: thrown inside loops and caught a few
// frames up, rethrown, caught inside a loop that goes on, and destructors
// run while unwinding. The unwinder calls the module's personality routine,
// which is metered, for every frame it passes.
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

uint64_t destroyed = 0;

struct Guard {
  uint64_t id;
  ~Guard() { destroyed += id; }
};

__attribute__((noinline)) uint64_t may_throw(uint64_t x) {
  Guard guard{x};
  if (x % 7 == 3) throw std::runtime_error("seven");
  if (x % 11 == 5) throw x;
  return x * 2;
}

__attribute__((noinline)) uint64_t rethrows(uint64_t x) {
  try {
    return may_throw(x);
  } catch (const std::runtime_error&) {
    if (x % 2 == 0) throw;
    return 1000;
  }
}

__attribute__((noinline)) uint64_t loop_that_catches(uint64_t trips) {
  uint64_t total = 0;
  for (uint64_t i = 0; i < trips; ++i) {
    try {
      total += rethrows(i);
    } catch (uint64_t value) {
      total += value * 3;
    } catch (const std::exception&) {
      total += 7;
    }
  }
  return total;
}

}  // namespace

// The host's entry (a C program's main is renamed to it when compiled).
extern "C" int program_main() {
  std::printf("%llu %llu\n", static_cast<unsigned long long>(loop_that_catches(60)),
              static_cast<unsigned long long>(destroyed));
  return 0;
}
