// Loops that call the imported allocator, which runs no metered code: every
// trip allocates and releases, a block grows by reallocation, and a loop
// only allocates and releases (charged at its exits). The loop whose exiting
// block allocates is fault_allocating_exit.c.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

void* host_allocate(uint64_t size, uint64_t alignment);
void* host_allocate_zeroed(uint64_t size, uint64_t alignment);
void* host_reallocate(void* address, uint64_t old_size, uint64_t alignment, uint64_t new_size);
void host_release(void* address, uint64_t size, uint64_t alignment);

__attribute__((noinline)) uint64_t allocate_and_release(uint64_t trips) {
  uint64_t sum = 0;
  for (uint64_t i = 1; i <= trips; ++i) {
    uint8_t* block = host_allocate_zeroed(i * 8, 8);
    block[i] = (uint8_t)i;
    sum += block[i] + block[0];
    host_release(block, i * 8, 8);
  }
  return sum;
}

__attribute__((noinline)) uint64_t grow(uint64_t trips) {
  uint64_t capacity = 4;
  uint32_t* items = host_allocate(capacity * 4, 4);
  for (uint64_t n = 0; n < trips; ++n) {
    if (n == capacity) {
      items = host_reallocate(items, capacity * 4, 4, capacity * 8);
      capacity *= 2;
    }
    items[n] = (uint32_t)(n * n);
  }
  uint64_t sum = items[trips / 2];
  host_release(items, capacity * 4, 4);
  return sum + capacity;
}

// A loop that only allocates and releases, charged at its exits.
__attribute__((noinline)) void only_allocates(uint64_t trips) {
  for (uint64_t i = 0; i < trips; ++i) {
    void* block = host_allocate(32, 16);
    host_release(block, 32, 16);
  }
}

int main(void) {
  printf("%llu\n", (unsigned long long)allocate_and_release(30));
  printf("%llu\n", (unsigned long long)grow(1000));
  only_allocates(1000);
  return 0;
}
