// Loops with calls: of a metered function, through a pointer, of a function
// declared leaf and nounwind (across which the figures stay pending), of the
// C library, and a call on some trips only.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static uint64_t seen;

__attribute__((noinline)) uint64_t metered_step(uint64_t x) {
  seen += x;
  return x * 3 + 1;
}

__attribute__((noinline)) uint64_t other_step(uint64_t x) { return x ^ (x >> 3); }

// strlen is leaf and nounwind in the C library's headers.
__attribute__((noinline)) uint64_t library_calls(const char* text, int trips) {
  uint64_t total = 0;
  for (int i = 0; i < trips; ++i) total += strlen(text + (i % 5));
  return total;
}

__attribute__((noinline)) uint64_t calls_every_trip(int trips) {
  uint64_t x = 1;
  for (int i = 0; i < trips; ++i) x = metered_step(x) % 1000003;
  return x;
}

__attribute__((noinline)) uint64_t calls_some_trips(int trips) {
  uint64_t x = 7;
  for (int i = 0; i < trips; ++i) {
    if (i % 3 == 0) x = metered_step(x) % 10007;
    else x += (uint64_t)i;
  }
  return x;
}

__attribute__((noinline)) uint64_t through_pointer(int trips, uint64_t (*step)(uint64_t)) {
  uint64_t x = 5;
  for (int i = 0; i < trips; ++i) x = step(x + (uint64_t)i);
  return x;
}

int main(void) {
  printf("%llu\n", (unsigned long long)library_calls("metering is exact", 40));
  printf("%llu\n", (unsigned long long)calls_every_trip(100));
  printf("%llu\n", (unsigned long long)calls_some_trips(100));
  printf("%llu\n", (unsigned long long)through_pointer(50, other_step));
  printf("%llu\n", (unsigned long long)through_pointer(50, metered_step));
  printf("%llu\n", (unsigned long long)seen);
  return 0;
}
