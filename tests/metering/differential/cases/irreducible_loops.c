// Loops with two entries, which are no natural loops: a cycle entered in
// the middle by a goto, and a state machine whose states jump into each
// other.
#include <stdint.h>
#include <stdio.h>

__attribute__((noinline)) uint64_t two_entries(uint64_t n, int enter_second) {
  uint64_t x = 0;
  if (enter_second) goto second;
first:
  x += 3;
  if (x > n) return x;
second:
  x = x * 2 + 1;
  if (x < n) goto first;
  return x;
}

__attribute__((noinline)) int machine(const char* input) {
  int state = 0, count = 0;
  const char* p = input;
a:
  if (*p == 0) return count * 10 + state;
  if (*p++ == 'b') goto b;
  ++count;
  goto a;
b:
  state = 1;
  if (*p == 0) return count * 10 + state;
  if (*p++ == 'a') goto a;
  count += 2;
  goto b;
}

int main(void) {
  printf("%llu %llu\n", (unsigned long long)two_entries(1000, 0),
         (unsigned long long)two_entries(1000, 1));
  printf("%d %d %d\n", machine("aababbba"), machine(""), machine("bbbbbbbbbbbbbbbbbbbbbbba"));
  return 0;
}
