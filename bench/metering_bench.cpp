// What the metering costs: the same work through metered and unmetered
// builds, side by side in one run.
//
//   FlipLoop/<build>   a flip loop shaped like the solver's inner loop, in the
//                      probe library built three ways: unmetered, metered as
//                      the module is (pending figures in registers), and
//                      metered with every block updating the thread-locals
//   Solve/<module>     entry_point on generated challenges, metered product
//                      module against its unmetered twin
//   *Ratio             both sides timed alternately within each iteration;
//                      the counters are the metered/unmetered time ratios
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/module_session.h"

namespace {

struct FlipLoopState {
  const int32_t* literals;
  uint64_t clause_count;
  const uint32_t* occurrence_start;
  const uint32_t* occurrences;
  uint8_t* assignment;
  uint32_t* true_counts;
};

using FlipLoopFunction = uint64_t (*)(FlipLoopState*, uint64_t, uint64_t);

struct ProbeBuild {
  FlipLoopFunction flip_loop;
  int64_t* fuel_remaining;
};

ProbeBuild open_probe(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(1);
  }
  return {reinterpret_cast<FlipLoopFunction>(dlsym(handle, "probe_flip_loop")),
          static_cast<int64_t*>(dlsym(handle, "__fuel_remaining"))};
}

const ProbeBuild& probe(int build) {
  static const ProbeBuild builds[] = {open_probe(UNMETERED_PROBE_PATH),
                                      open_probe(METERED_PROBE_PATH),
                                      open_probe(IN_MEMORY_PROBE_PATH)};
  return builds[build];
}

// A random 3-SAT formula at ratio 4.2 with its occurrence lists.
struct Formula {
  std::vector<int32_t> literals;
  std::vector<uint32_t> occurrence_start;
  std::vector<uint32_t> occurrences;
  std::vector<uint8_t> assignment;
  std::vector<uint32_t> true_counts;
  FlipLoopState state{};

  explicit Formula(uint32_t variables) {
    const uint32_t clauses = variables * 42 / 10;
    std::mt19937 random(7);
    std::vector<std::vector<uint32_t>> lists(variables);
    for (uint32_t c = 0; c < clauses; ++c)
      for (int k = 0; k < 3; ++k) {
        const uint32_t variable = random() % variables;
        literals.push_back(random() % 2 == 0 ? int32_t(variable + 1) : -int32_t(variable + 1));
        lists[variable].push_back(c);
      }
    for (const auto& list : lists) {
      occurrence_start.push_back(static_cast<uint32_t>(occurrences.size()));
      occurrences.insert(occurrences.end(), list.begin(), list.end());
    }
    occurrence_start.push_back(static_cast<uint32_t>(occurrences.size()));
    assignment.assign(variables, 0);
    true_counts.assign(clauses, 1);
    state = {literals.data(), clauses, occurrence_start.data(), occurrences.data(),
             assignment.data(), true_counts.data()};
  }
};

Formula& formula() {
  static Formula shared(20000);
  return shared;
}

constexpr uint64_t flip_steps = 1 << 18;
constexpr int64_t ample_budget = int64_t{1} << 60;

double run_flip_loop(int build) {
  const ProbeBuild& chosen = probe(build);
  *chosen.fuel_remaining = ample_budget;
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(chosen.flip_loop(&formula().state, flip_steps, 12345));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FlipLoop(benchmark::State& state) {
  const int build = static_cast<int>(state.range(0));
  for (auto _ : state) run_flip_loop(build);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * flip_steps));
}
BENCHMARK(FlipLoop)->ArgName("build(0=unmetered,1=metered,2=in_memory)")->DenseRange(0, 2);

void FlipLoopRatio(benchmark::State& state) {
  double seconds[3] = {};
  for (auto _ : state)
    for (int build = 0; build < 3; ++build) seconds[build] += run_flip_loop(build);
  state.counters["metered_over_unmetered"] = seconds[1] / seconds[0];
  state.counters["in_memory_over_unmetered"] = seconds[2] / seconds[0];
}
BENCHMARK(FlipLoopRatio)->MinTime(2.0);

const host::LoadedModule& module(int which) {
  static const host::LoadedModule modules[] = {host::LoadedModule::open(UNMETERED_MODULE_PATH),
                                               host::LoadedModule::open(METERED_MODULE_PATH)};
  return modules[which];
}

const std::vector<host::HostChallenge>& challenges() {
  static const std::vector<host::HostChallenge> shared = [] {
    std::vector<host::HostChallenge> made;
    std::mt19937 random(11);
    for (uint8_t index = 0; index < 4; ++index) {
      const uint64_t variables = 2000;
      std::vector<std::vector<int32_t>> clauses;
      for (uint64_t c = 0; c < variables * 40 / 10; ++c) {
        std::vector<int32_t> clause;
        for (int k = 0; k < 3; ++k) {
          const auto variable = static_cast<int32_t>(random() % variables + 1);
          clause.push_back(random() % 2 == 0 ? variable : -variable);
        }
        clauses.push_back(clause);
      }
      uint8_t seed[32] = {index};
      made.emplace_back(std::move(clauses), seed, variables);
    }
    return made;
  }();
  return shared;
}

double solve_all(int which) {
  host::CallOptions options;
  options.fuel = ample_budget;
  double seconds = 0;
  for (const host::HostChallenge& challenge : challenges())
    seconds += host::call_entry_point(module(which), challenge.view(), options).seconds;
  return seconds;
}

void Solve(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) state.SetIterationTime(solve_all(which));
}
BENCHMARK(Solve)->ArgName("module(0=unmetered,1=metered)")->DenseRange(0, 1)->UseManualTime();

void SolveRatio(benchmark::State& state) {
  double seconds[2] = {};
  for (auto _ : state)
    for (int which = 0; which < 2; ++which) seconds[which] += solve_all(which);
  state.counters["metered_over_unmetered"] = seconds[1] / seconds[0];
}
BENCHMARK(SolveRatio)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
