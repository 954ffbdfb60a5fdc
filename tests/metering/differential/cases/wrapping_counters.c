// Loops whose induction variables wrap: narrow counters that run through
// their maximum, 64-bit counters stepped by odd and even amounts modulo 2^64,
// and counters that go down past zero. The trips a loop is charged for at its
// exits come from these variables.
#include <stdint.h>
#include <stdio.h>

__attribute__((noinline)) uint32_t through_byte_maximum(uint8_t start, uint8_t end) {
  uint32_t trips = 0;
  for (uint8_t i = start; i != end; ++i) trips += i;
  return trips;
}

__attribute__((noinline)) uint64_t odd_step(uint64_t start, uint64_t step, uint64_t stop) {
  uint64_t trips = 0;
  for (uint64_t d = start; d != stop; d += step) ++trips;
  return trips;
}

__attribute__((noinline)) int32_t down_past_zero(uint32_t start, uint32_t count) {
  int32_t sum = 0;
  uint32_t i = start;
  for (uint32_t n = 0; n < count; ++n, --i) sum += (int32_t)(i & 7);
  return sum;
}

__attribute__((noinline)) uint16_t sixteen_bits(uint16_t start, uint16_t step, uint32_t trips) {
  uint16_t value = start;
  for (uint32_t t = 0; t < trips; ++t) value = (uint16_t)(value + step);
  return value;
}

int main(void) {
  printf("%u\n", through_byte_maximum(250, 4));
  printf("%u\n", through_byte_maximum(0, 0));
  printf("%llu\n", (unsigned long long)odd_step(7, 3, 7 + 3 * 1000));
  printf("%llu\n", (unsigned long long)odd_step(5, (uint64_t)-3, 5 - 3 * 500));
  // 2^64 / 2^63 trips to return to the start: two.
  printf("%llu\n", (unsigned long long)odd_step(1, UINT64_C(1) << 63, 1 + (UINT64_C(1) << 63)));
  printf("%d\n", down_past_zero(3, 40));
  printf("%u\n", sixteen_bits(65000, 601, 300));
  return 0;
}
