// The memory counters of a library metered from outside: its calls of the C
// and C++ allocators count the bytes each block is given (malloc_usable_size,
// the figure free() can know too), the peak is the usage before each
// allocation, and failed calls change nothing. The probe is loaded once; each
// case holds the counters to the change its calls make.
#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

namespace {

struct Counters {
  int64_t current;
  int64_t total;
  int64_t peak;
};

class AllocatingProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    handle_ = dlopen(ALLOCATING_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    // Fuel for every case (the initial budget is small, and instrumented
    // builds spend more).
    *static_cast<int64_t*>(dlsym(handle_, "__fuel_remaining")) = int64_t{1} << 60;
  }

  template <typename Function>
  static Function* function(const char* name) {
    auto* found = reinterpret_cast<Function*>(dlsym(handle_, name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  static Counters counters() {
    return {*static_cast<int64_t*>(dlsym(handle_, "__curr_memory_usage")),
            *static_cast<int64_t*>(dlsym(handle_, "__total_memory_usage")),
            *static_cast<int64_t*>(dlsym(handle_, "__max_memory_usage"))};
  }

  // The counters after one allocation of a block of `bytes` from `before`.
  static Counters after_allocation(Counters before, int64_t bytes) {
    return {before.current + bytes, before.total + bytes, std::max(before.peak, before.current)};
  }

  static void expect(Counters actual, Counters expected) {
    EXPECT_EQ(actual.current, expected.current);
    EXPECT_EQ(actual.total, expected.total);
    EXPECT_EQ(actual.peak, expected.peak);
  }

  static int64_t usable(void* block) { return static_cast<int64_t>(malloc_usable_size(block)); }

  static void* handle_;
};

void* AllocatingProbe::handle_ = nullptr;

using Allocate = void*(size_t);
using Release = void(void*);

// Each C or C++ allocation and its release: the block counts its usable
// bytes both ways.
TEST_F(AllocatingProbe, EachAllocationAndReleaseCountsTheBlocksBytes) {
  struct Case {
    const char* allocate;
    const char* release;
    size_t size;
  };
  const Case cases[] = {{"probe_malloc", "probe_free", 100},
                        {"probe_malloc", "probe_free", 1},
                        {"probe_new", "probe_delete", 40},
                        {"probe_new_nothrow", "probe_delete", 4000},
                        {"probe_new_array", "probe_delete_array", 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allocate);
    const Counters before = counters();
    void* block = function<Allocate>(c.allocate)(c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(usable(block), static_cast<int64_t>(c.size));
    const Counters allocated = after_allocation(before, usable(block));
    expect(counters(), allocated);
    const int64_t bytes = usable(block);
    function<Release>(c.release)(block);
    expect(counters(), {allocated.current - bytes, allocated.total, allocated.peak});
  }
}

TEST_F(AllocatingProbe, ZeroedAlignedAndSizedFormsCountAlike) {
  Counters before = counters();
  void* zeroed = function<void*(size_t, size_t)>("probe_calloc")(10, 12);
  ASSERT_NE(zeroed, nullptr);
  expect(counters(), before = after_allocation(before, usable(zeroed)));
  void* aligned = function<void*(size_t, size_t)>("probe_aligned_alloc")(64, 256);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  expect(counters(), before = after_allocation(before, usable(aligned)));
  void* memaligned = function<void*(size_t, size_t)>("probe_posix_memalign")(128, 1000);
  ASSERT_NE(memaligned, nullptr);
  expect(counters(), before = after_allocation(before, usable(memaligned)));
  void* line = function<void*()>("probe_new_aligned")();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(line) % 64, 0u);
  expect(counters(), before = after_allocation(before, usable(line)));
  void* sized = function<Allocate>("probe_new")(24);
  expect(counters(), before = after_allocation(before, usable(sized)));

  const int64_t held = usable(zeroed) + usable(aligned) + usable(memaligned) + usable(line) + usable(sized);
  function<Release>("probe_free")(zeroed);
  function<Release>("probe_free")(aligned);
  function<Release>("probe_free")(memaligned);
  function<Release>("probe_delete_aligned")(line);
  function<void(void*, size_t)>("probe_delete_sized")(sized, 24);
  expect(counters(), {before.current - held, before.total, before.peak});
}

// Growing counts the growth in current and total; shrinking lowers current
// only; realloc of null allocates; realloc to 0 releases.
TEST_F(AllocatingProbe, ReallocationCountsTheChangeOfTheBlock) {
  auto* reallocate = function<void*(void*, size_t)>("probe_realloc");
  Counters before = counters();
  void* block = reallocate(nullptr, 16);
  ASSERT_NE(block, nullptr);
  expect(counters(), before = after_allocation(before, usable(block)));

  int64_t old_bytes = usable(block);
  block = reallocate(block, 5000);
  ASSERT_NE(block, nullptr);
  const int64_t growth = usable(block) - old_bytes;
  expect(counters(), before = {before.current + growth, before.total + growth, std::max(before.peak, before.current)});

  old_bytes = usable(block);
  block = reallocate(block, 8);
  ASSERT_NE(block, nullptr);
  const int64_t change = usable(block) - old_bytes;
  EXPECT_LE(change, 0);
  expect(counters(), before = {before.current + change, before.total, std::max(before.peak, before.current)});

  old_bytes = usable(block);
  EXPECT_EQ(reallocate(block, 0), nullptr);
  expect(counters(), {before.current - old_bytes, before.total, before.peak});
}

TEST_F(AllocatingProbe, FailedAllocationsAndNullReleasesChangeNothing) {
  const Counters before = counters();
  const size_t impossible = size_t{1} << 62;
  EXPECT_EQ(function<Allocate>("probe_malloc")(impossible), nullptr);
  EXPECT_EQ(function<void*(size_t, size_t)>("probe_calloc")(impossible, 8), nullptr);
  EXPECT_EQ(function<void*(size_t, size_t)>("probe_posix_memalign")(64, impossible), nullptr);
  EXPECT_EQ(function<Allocate>("probe_new_nothrow")(impossible), nullptr);
  void* block = function<Allocate>("probe_malloc")(64);
  const Counters allocated = counters();
  EXPECT_EQ(function<void*(void*, size_t)>("probe_realloc")(block, impossible), nullptr);
  expect(counters(), allocated);
  function<Release>("probe_free")(block);
  function<Release>("probe_free")(nullptr);
  function<Release>("probe_delete")(nullptr);
  expect(counters(), {before.current, allocated.total, allocated.peak});
}

// A vector that grows to n elements and is destroyed: every capacity on the
// way was allocated and released, so current returns and total is the sum
// of those blocks, each the usable size of a block of its capacity.
TEST_F(AllocatingProbe, VectorGrowthCountsEveryCapacity) {
  const Counters before = counters();
  const uint32_t count = 1000;
  const uint64_t result = function<uint64_t(uint32_t)>("probe_vector")(count);
  EXPECT_EQ(result, uint64_t{999} * 999 + 1024);
  int64_t expected_total = 0;
  int64_t largest = 0;
  for (size_t capacity = 1; capacity <= 1024; capacity *= 2) {
    void* block = std::malloc(capacity * sizeof(uint32_t));
    expected_total += usable(block);
    if (capacity < 1024) largest = usable(block);
    std::free(block);
  }
  const Counters after = counters();
  EXPECT_EQ(after.current, before.current);
  EXPECT_EQ(after.total, before.total + expected_total);
  // The peak is reached before the last growth: the block of 512 elements
  // is still held when the one of 1,024 is allocated.
  EXPECT_EQ(after.peak, std::max(before.peak, before.current + largest));
}

}  // namespace
