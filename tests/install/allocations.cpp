// The outside project's allocating library: plain C++ that allocates with
// malloc, new and std::vector, and through the host's allocator imports,
// all of which the installed package's metering counts.
#include <native_sat/host_allocator.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#define LIBRARY_EXPORT extern "C" __attribute__((visibility("default")))

LIBRARY_EXPORT void* hold_with_malloc(uint64_t bytes) { return std::malloc(bytes); }
LIBRARY_EXPORT void release_with_free(void* block) { std::free(block); }

LIBRARY_EXPORT uint64_t sum_of_a_vector(uint32_t count) {
  std::vector<uint64_t> values;
  for (uint32_t i = 0; i < count; ++i) values.push_back(i);
  uint64_t sum = 0;
  for (uint64_t value : values) sum += value;
  return sum;
}

struct Record {
  uint64_t id;
  uint64_t* values;
};

// Each record and its array come from new and go back with delete.
LIBRARY_EXPORT uint64_t sum_of_new_records(uint32_t count) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    auto* record = new Record{i, new uint64_t[100 + i]()};
    record->values[99 + i] = i;
    sum += record->id + record->values[99 + i];
    delete[] record->values;
    delete record;
  }
  return sum;
}

LIBRARY_EXPORT void* hold_from_host(uint64_t bytes) { return host_allocate(bytes, 8); }
LIBRARY_EXPORT void release_to_host(void* block, uint64_t bytes) { host_release(block, bytes, 8); }
