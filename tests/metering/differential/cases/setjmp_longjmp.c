// Leaving metered frames by longjmp: from a nested call inside a loop back
// to the caller's setjmp, several times, and from a loop charged at its
// exits. The frames left behind never return, so they never commit; what they
// left pending in registers is lost alike in every build, since each build
// flushes before the call that jumps.
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>

static jmp_buf back;
static uint64_t work;

__attribute__((noinline)) void deep(int level, int jump_at) {
  for (int i = 0; i < 10; ++i) {
    work += (uint64_t)(i * level);
    if (level == jump_at && i == 5) longjmp(back, level + 1);
  }
  if (level < 4) deep(level + 1, jump_at);
}

__attribute__((noinline)) int attempt(int jump_at) {
  volatile int rounds = 0;
  int code = setjmp(back);
  if (code != 0) return code * 100 + rounds;
  ++rounds;
  deep(0, jump_at);
  return -1;
}

int main(void) {
  for (int jump_at = 0; jump_at < 6; ++jump_at) printf("%d ", attempt(jump_at));
  printf("%llu\n", (unsigned long long)work);
  return 0;
}
