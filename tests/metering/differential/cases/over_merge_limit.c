// A function of more than a thousand blocks, beyond the limit of the
// merges: each step is a branch whose arm the optimiser cannot turn into a
// select (it holds an asm statement), inside a loop.
#include <stdint.h>
#include <stdio.h>

#define STEP(i)                                   \
  if ((x >> ((i) % 61)) & 1) {                    \
    __asm__ volatile("" : "+r"(x));               \
    x += (i);                                     \
  }
#define TEN(i) STEP(i) STEP(i + 1) STEP(i + 2) STEP(i + 3) STEP(i + 4) \
               STEP(i + 5) STEP(i + 6) STEP(i + 7) STEP(i + 8) STEP(i + 9)
#define HUNDRED(i) TEN(i) TEN(i + 10) TEN(i + 20) TEN(i + 30) TEN(i + 40) \
                   TEN(i + 50) TEN(i + 60) TEN(i + 70) TEN(i + 80) TEN(i + 90)

__attribute__((noinline)) uint64_t many_blocks(uint64_t x, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    HUNDRED(0) HUNDRED(100) HUNDRED(200) HUNDRED(300) HUNDRED(400) HUNDRED(500)
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  return x;
}

int main(void) {
  printf("%llu\n", (unsigned long long)many_blocks(12345, 3));
  printf("%llu\n", (unsigned long long)many_blocks(0, 0));
  return 0;
}
