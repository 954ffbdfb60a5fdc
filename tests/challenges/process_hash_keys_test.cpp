// Alone in its program, so that the threads below are the first users of
// the process hashing keys and race to publish them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "challenges/satisfiability/literal_set.h"

namespace satisfiability {
namespace {

bool same_keys(const HashKeys& a, const HashKeys& b) {
  return a.k0 == b.k0 && a.k1 == b.k1 && a.k2 == b.k2 && a.k3 == b.k3;
}

TEST(ProcessHashKeys, ConcurrentFirstUseGivesEveryStateKeysOfItsOwn) {
  constexpr int threads = 40;  // more than there are candidate slots
  constexpr int per_thread = 4;
  std::vector<HashKeys> keys(threads * per_thread);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&keys, t] {
      for (int i = 0; i < per_thread; ++i) keys[t * per_thread + i] = fresh_process_hash_keys();
    });
  for (std::thread& thread : pool) thread.join();
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t j = i + 1; j < keys.size(); ++j) ASSERT_FALSE(same_keys(keys[i], keys[j])) << i << " " << j;
}

}  // namespace
}  // namespace satisfiability
