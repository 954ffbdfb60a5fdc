// Instance generation at ratio 4267 against the floor the record's layout
// allows: the same generator draws into a sink plus one 12-byte allocation
// and release per clause through the host allocator. Both run side by side
// in one process; the ratio of their times is printed at the end.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "challenges/satisfiability/instance_generator.h"
#include "challenges/satisfiability/random_sources.h"

namespace {

using satisfiability::Difficulty;

constexpr uint32_t ratio_milli = 4267;

// Every iteration starts from a trimmed heap, as one generation in a fresh
// process does: without it, blocks released by one iteration would serve
// the next one's allocations, or be coalesced by its first large one,
// differently for the generator and the floors.
void start_from_trimmed_heap(benchmark::State& state) {
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

void bench_seed(uint8_t (&seed)[32]) {
  for (int k = 0; k < 32; ++k) seed[k] = static_cast<uint8_t>(31 * k + 7);
}

// The generator's draws for m clauses over n variables, into a sink: 3m
// bounded variable draws, then 3m signs.
uint32_t draw_like_the_generator(uint64_t n, uint64_t m) {
  satisfiability::Xoshiro256ppStream rng = satisfiability::expand_u64_seed(7);
  uint32_t sink = 0;
  for (uint64_t k = 0; k < 3 * m; ++k)
    sink += satisfiability::uniform_below32(rng, static_cast<uint32_t>(n));
  for (uint64_t k = 0; k < 3 * m; ++k) sink += satisfiability::draw_bool(rng) ? 1 : 0;
  benchmark::DoNotOptimize(sink);
  return sink;
}

void report_clause_rate(benchmark::State& state, uint64_t m) {
  state.counters["clauses_per_second"] = benchmark::Counter(
      static_cast<double>(m) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_GenerateInstance(benchmark::State& state) {
  uint8_t seed[32];
  bench_seed(seed);
  const Difficulty difficulty{static_cast<uint64_t>(state.range(0)), ratio_milli};
  const uint64_t m = satisfiability::generated_clause_count(difficulty);
  for (auto _ : state) {
    start_from_trimmed_heap(state);
    satisfiability::Challenge challenge =
        satisfiability::generate_instance(seed, difficulty);
    benchmark::DoNotOptimize(challenge.clauses.data);
    satisfiability::release_challenge(challenge);
  }
  report_clause_rate(state, m);
}

// 3m uniform_below32 and 3m draw_bool calls into a sink, then m blocks of
// 12 bytes allocated and released, all of them held at once as the
// generated clauses are.
void BM_GenerationFloor(benchmark::State& state) {
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  const uint64_t m = satisfiability::generated_clause_count({n, ratio_milli});
  std::vector<void*> blocks(m);
  for (auto _ : state) {
    start_from_trimmed_heap(state);
    draw_like_the_generator(n, m);
    for (uint64_t i = 0; i < m; ++i) {
      blocks[i] = host_allocate(12, 4);
      benchmark::DoNotOptimize(blocks[i]);
    }
    for (uint64_t i = 0; i < m; ++i) host_release(blocks[i], 12, 4);
  }
  report_clause_rate(state, m);
}

// The floor above plus what the record itself needs beyond the clause
// blocks: the one clause list of m entries, filled with each block's
// address, and the three literals written into every block.
void BM_LayoutFloor(benchmark::State& state) {
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  const uint64_t m = satisfiability::generated_clause_count({n, ratio_milli});
  for (auto _ : state) {
    start_from_trimmed_heap(state);
    const uint32_t sink = draw_like_the_generator(n, m);
    auto* list = static_cast<sat_abi::Clause*>(
        host_allocate(m * sizeof(sat_abi::Clause), alignof(sat_abi::Clause)));
    for (uint64_t i = 0; i < m; ++i) {
      auto* block = static_cast<int32_t*>(host_allocate(12, 4));
      block[0] = static_cast<int32_t>(sink);
      block[1] = static_cast<int32_t>(i);
      block[2] = 1;
      list[i] = {3, block, 3};
    }
    benchmark::DoNotOptimize(list);
    for (uint64_t i = 0; i < m; ++i) host_release(list[i].data, 12, 4);
    host_release(list, m * sizeof(sat_abi::Clause), alignof(sat_abi::Clause));
  }
  report_clause_rate(state, m);
}

BENCHMARK(BM_GenerateInstance)->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerationFloor)->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutFloor)->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string n : {"10000", "100000", "1000000"}) {
    reporter.print_ratio("n = " + n + " generator / floor", "BM_GenerateInstance/" + n,
                         "BM_GenerationFloor/" + n);
    reporter.print_ratio("n = " + n + " generator / layout floor", "BM_GenerateInstance/" + n,
                         "BM_LayoutFloor/" + n);
  }
  benchmark::Shutdown();
  return 0;
}
