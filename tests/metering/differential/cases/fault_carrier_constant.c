// A loop whose counter steps down by two to zero, the smallest program on
// which merging a block into a zero-cost carrier (without offsets, at -O0)
// added the carrier's own constant: fuel exact, signature and exhaustion line
// wrong.
#include <stdint.h>
#include <stdio.h>

void a(uint64_t b, uint64_t c) {
  for (uint64_t d = b; d; d += c)
    ;
}

int main(void) {
  a(10, -2);
  printf("done\n");
  return 0;
}
