// Loops whose exiting block calls the imported allocator. The memory
// accounting splits that block, and a loop plan made before the split put
// the exit's charge on an edge that no longer existed: with a value used
// after the loop clang stopped on invalid IR (a phi without an entry for
// each predecessor); without one, the charge was dropped (1,000 trips
// charged as 1).
#include <stdint.h>
#include <stdio.h>

void* host_allocate(uint64_t size, uint64_t alignment);
void host_release(void* address, uint64_t size, uint64_t alignment);

__attribute__((noinline)) uint64_t sum_is_used_after(uint64_t trips) {
  uint64_t sum = 0;
  uint64_t i = 0;
  do {
    void* block = host_allocate(16, 8);
    host_release(block, 16, 8);
    sum += i;
  } while (++i != trips);
  return sum;
}

__attribute__((noinline)) void nothing_used_after(uint64_t trips) {
  uint64_t i = 0;
  do {
    void* block = host_allocate(24, 8);
    host_release(block, 24, 8);
  } while (++i != trips);
}

int main(void) {
  printf("%llu\n", (unsigned long long)sum_is_used_after(1000));
  nothing_used_after(1000);
  return 0;
}
