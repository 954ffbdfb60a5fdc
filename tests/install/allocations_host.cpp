// Loads the outside project's allocating library and checks that its
// malloc, new and std::vector, and its calls of the allocator imports this
// host exports, move the library's three memory counters: what is held
// counts in current, everything allocated in total, and all of it returns
// to where it was once released.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The process allocator the library imports, as satrun exports it.
extern "C" {
__attribute__((visibility("default"))) void* host_allocate(uint64_t size, uint64_t) { return std::malloc(size); }
__attribute__((visibility("default"))) void* host_allocate_zeroed(uint64_t size, uint64_t) {
  return std::calloc(1, size);
}
__attribute__((visibility("default"))) void* host_reallocate(void* block, uint64_t, uint64_t, uint64_t size) {
  return std::realloc(block, size);
}
__attribute__((visibility("default"))) void host_release(void* block, uint64_t, uint64_t) { std::free(block); }
__attribute__((visibility("default"))) void host_allocation_failed(uint64_t, uint64_t) { std::abort(); }
}

namespace {

struct Counters {
  int64_t current;
  int64_t total;
  int64_t peak;
};

void* library = nullptr;

Counters counters() {
  return {*static_cast<int64_t*>(dlsym(library, "__curr_memory_usage")),
          *static_cast<int64_t*>(dlsym(library, "__total_memory_usage")),
          *static_cast<int64_t*>(dlsym(library, "__max_memory_usage"))};
}

template <typename Function>
Function* function(const char* name) {
  auto* found = reinterpret_cast<Function*>(dlsym(library, name));
  if (found == nullptr) {
    std::fprintf(stderr, "the library lacks %s\n", name);
    std::exit(1);
  }
  return found;
}

bool check(bool condition, const char* what) {
  std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  return condition;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: allocations_host LIBRARY\n");
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr || dlsym(library, "__curr_memory_usage") == nullptr) {
    std::fprintf(stderr, "cannot load %s with its memory counters: %s\n", argv[1], dlerror());
    return 1;
  }
  // A budget for all of the work below (the library's initial one is small).
  *static_cast<int64_t*>(dlsym(library, "__fuel_remaining")) = int64_t{1} << 50;
  bool passed = true;
  const Counters start = counters();

  void* block = function<void*(uint64_t)>("hold_with_malloc")(10000);
  const Counters holding = counters();
  passed &= check(holding.current - start.current >= 10000, "a malloc'ed block counts in current");
  passed &= check(holding.total - start.total == holding.current - start.current, "and in total by as much");
  function<void(void*)>("release_with_free")(block);
  passed &= check(counters().current == start.current, "free takes it off again");

  Counters before = counters();
  const uint64_t sum = function<uint64_t(uint32_t)>("sum_of_a_vector")(1000);
  Counters after = counters();
  std::printf("vector of 1000: sum %llu, total %lld -> %lld, peak %lld\n", static_cast<unsigned long long>(sum),
              static_cast<long long>(before.total), static_cast<long long>(after.total),
              static_cast<long long>(after.peak));
  // The capacities 1, 2, 4, ..., 1024 of 8 bytes: at least 16,376 bytes.
  passed &= check(after.total - before.total >= 8 * 2047, "a vector counts every capacity it grew through");
  passed &= check(after.current == before.current, "and nothing once destroyed");
  passed &= check(after.peak - before.current >= 8 * 512, "its peak holds the largest block but one");

  before = counters();
  const uint64_t records = function<uint64_t(uint32_t)>("sum_of_new_records")(10);
  after = counters();
  // Ten records of 16 bytes and their arrays of 100 to 109 words.
  passed &= check(records == 90 && after.total - before.total >= 10 * 16 + 8 * 1045,
                  "new and delete count every object and array");
  passed &= check(after.current == before.current, "and release them");

  before = counters();
  void* imported = function<void*(uint64_t)>("hold_from_host")(777);
  passed &= check(counters().current - before.current == 777 && counters().total - before.total == 777,
                  "the host's allocator imports count the bytes asked for");
  function<void(void*, uint64_t)>("release_to_host")(imported, 777);
  passed &= check(counters().current == before.current, "and release them");
  return passed ? 0 : 1;
}
