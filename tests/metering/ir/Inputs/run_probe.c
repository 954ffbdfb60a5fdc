// Runs a metered IR probe and prints what the metering counted, so that
// one probe metered two ways can be compared line for line. It stands in
// for the metering runtime and the host: the thread-locals and memory
// counters the pass updates, a commit that does nothing (the figures are
// read once the probe returns) and an allocator that never fails.
// Usage: run_probe A B   calls probe(A, B) (numbers as strtoull reads them).
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("hidden"))) __thread uint64_t __thread_local_fuel_used;
__attribute__((visibility("hidden"))) __thread uint64_t __thread_local_runtime_signature;
int64_t __curr_memory_usage;
int64_t __total_memory_usage;
int64_t __max_memory_usage;

__attribute__((visibility("hidden"))) void __commit_tls(void) {}

void* host_allocate(uint64_t size, uint64_t alignment) {
  (void)alignment;
  return malloc(size != 0 ? size : 1);
}
void host_release(void* block, uint64_t size, uint64_t alignment) {
  (void)size;
  (void)alignment;
  free(block);
}

uint64_t probe(uint64_t a, uint64_t b);

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: run_probe A B\n");
    return 2;
  }
  const uint64_t result = probe(strtoull(argv[1], NULL, 0), strtoull(argv[2], NULL, 0));
  printf("result %" PRIu64 " fuel %" PRIu64 " signature %" PRIu64 "\n", result,
         __thread_local_fuel_used, __thread_local_runtime_signature);
  printf("memory current %" PRId64 " total %" PRId64 " peak %" PRId64 "\n", __curr_memory_usage,
         __total_memory_usage, __max_memory_usage);
  return 0;
}
