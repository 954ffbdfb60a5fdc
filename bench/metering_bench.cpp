// What the metering costs: the same work through metered and unmetered
// builds, side by side in one run.
//
//   FlipLoop/<build>   a flip loop shaped like the solver's inner loop, in the
//                      probe library built three ways: unmetered, metered as
//                      the module is (pending figures in registers), and
//                      metered with every block updating the thread-locals
//   SolveRatio/<n>/<ratio>/<seeds>/<rounds>
//                      entry_point on the generated challenges of seeds
//                      1..k: the product module (loops charged at their
//                      exits), its twin metered block by block, and the
//                      unmetered build, at the same moment on one core on
//                      each seed, each solve in a fresh process of its own
//   FlipLoopRatio      the probe builds timed alternately in each iteration
// The counters are metered/unmetered time ratios; SolveRatio's are
// geometric means of the per-seed ratios with the range of two standard
// errors either side (<build>_low, <build>_high), as satrun bench gives
// them. METERING_BENCH_REFERENCE=<path of a libnative_sat.so built from an
// earlier commit> adds that build to SolveRatio's rounds (counters
// reference_over_unmetered, reference_low, reference_high).
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "challenges/satisfiability/instance_generator.h"
#include "host/bench_summary.h"
#include "host/child_process.h"
#include "host/module_session.h"
#include "host/processors.h"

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
  static const ProbeBuild builds[] = {open_probe(UNMETERED_PROBE_PATH), open_probe(METERED_PROBE_PATH),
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
    state = {literals.data(),    clauses,           occurrence_start.data(),
             occurrences.data(), assignment.data(), true_counts.data()};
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

// The product module, its twin metered block by block (the metering before
// loops were charged at their exits), and the unmetered build; and, when
// METERING_BENCH_REFERENCE names one, a product module built from an
// earlier commit, timed in the same rounds.
enum ModuleBuild { unmetered, per_block, at_exits, reference, module_builds };

const char* reference_module_path() { return std::getenv("METERING_BENCH_REFERENCE"); }

int builds_in_run() { return reference_module_path() != nullptr ? module_builds : reference; }

const char* module_path(int which) {
  static const char* const paths[] = {UNMETERED_MODULE_PATH, PER_BLOCK_MODULE_PATH, METERED_MODULE_PATH};
  return which == reference ? reference_module_path() : paths[which];
}

// This program run again with this flag and <build> <variables>
// <ratio_milli> <seed> makes one solve: it generates the challenge of that
// seed (as satrun's integer seeds: the first byte), loads that one build,
// and writes the processor time of the call to standard output: on a
// shared core it leaves out the time other processes hold it.
constexpr const char* one_solve_flag = "--one-solve";

int run_one_solve(char** argv) {
  const int which = std::atoi(argv[2]);
  const uint64_t variables = std::strtoull(argv[3], nullptr, 10);
  const auto ratio_milli = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  uint8_t seed[32] = {static_cast<uint8_t>(std::atoi(argv[5]))};
  satisfiability::Challenge challenge = satisfiability::generate_instance(seed, {variables, ratio_milli});
  const host::LoadedModule loaded = host::LoadedModule::open(module_path(which));
  host::CallOptions options;
  options.fuel = ample_budget;
  const double seconds = host::call_entry_point(loaded, challenge, options).processor_seconds;
  satisfiability::release_challenge(challenge);
  return std::printf("%.17g\n", seconds) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

// One solve in a fresh process (run_one_solve), which sends back its
// processor time. Each solve then starts from a heap of its own and from
// an address layout of its own. Forked from one process instead, all the
// solves of a run shared that process's layout, and at 1,000 variables and
// ratio 4.0 the product's ratio moved from run to run by a standard
// deviation of 0.7 %, against a standard error of 0.5 % within a run; in
// fresh processes four runs moved by 0.4 %. NaN when the process fails.
double solve_seconds(int which, uint64_t variables, uint32_t ratio_milli, int seed) {
  host::ChildTask task;
  task.program = {"/proc/self/exe",
                  one_solve_flag,
                  std::to_string(which),
                  std::to_string(variables),
                  std::to_string(ratio_milli),
                  std::to_string(seed)};
  const host::ChildResult child = host::run_child(task);
  if (!child.started || !child.exited || child.exit_status != 0) return NAN;
  char* end = nullptr;
  const double seconds = std::strtod(child.output.c_str(), &end);
  return end != child.output.c_str() ? seconds : NAN;
}

// The builds' solves of one seed, started at the same moment and sharing
// one processor, so that whatever else the machine does in those seconds
// (other processes, the memory traffic of other cores, a change of clock)
// falls on them alike. Solved one after another instead, at 100,000
// variables and ratio 4.0, the ratio of one seed moved from one run to the
// next by a standard deviation of 13 %; at the same moment on one core, 60
// seeds gave ratios within 1.1 % of each other. Each solve's time is its
// own processor time, so sharing the core does not enter it.
std::array<double, module_builds> solve_together(const std::vector<int>& order, uint64_t variables,
                                                 uint32_t ratio_milli, int seed) {
  std::array<double, module_builds> seconds{NAN, NAN, NAN, NAN};
  std::vector<std::thread> solves;
  for (const int which : order)
    solves.emplace_back([&seconds, which, variables, ratio_milli, seed] {
      seconds[static_cast<size_t>(which)] = solve_seconds(which, variables, ratio_milli, seed);
    });
  for (std::thread& solve : solves) solve.join();
  return seconds;
}

// The geometric mean of a metered build's per-seed ratios over the
// unmetered build, as counters <name>_over_unmetered, <name>_low and
// <name>_high.
void set_ratio_counters(benchmark::State& state, const char* name,
                        const std::vector<std::array<double, module_builds>>& fastest, int which) {
  std::vector<double> ratios;
  for (const auto& row : fastest) ratios.push_back(row[which] / row[unmetered]);
  const host::GeometricMean ratio = host::geometric_mean(ratios);
  state.counters[std::string(name) + "_over_unmetered"] = ratio.mean;
  state.counters[std::string(name) + "_low"] = ratio.low;
  state.counters[std::string(name) + "_high"] = ratio.high;
}

// Whole solves, the three builds of each seed at the same moment on one
// core (solve_together), `rounds` times over; each build's time on a seed
// is its fastest round (on a shared machine the other rounds carry other
// processes' interference). Which build starts first turns with the seed
// and the round. Each seed gives one ratio per
// metered build; their geometric mean weighs every seed alike, where a
// ratio of sums would be decided by the slowest seeds (at ratio 4.2 a few
// seeds run to the flip limit and take a hundred times the others).
// Counters: each metered build's ratio over the unmetered one with its
// range, the largest per-seed ratio of the product module, and the
// unmetered build's total time.
void SolveRatio(benchmark::State& state) {
  const auto variables = static_cast<uint64_t>(state.range(0));
  const auto ratio_milli = static_cast<uint32_t>(state.range(1));
  const int seeds = static_cast<int>(state.range(2));
  const int rounds = static_cast<int>(state.range(3));
  const int builds = builds_in_run();
  std::vector<std::array<double, module_builds>> fastest(static_cast<size_t>(seeds),
                                                         {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL});
  // The first processor this thread may run on is from then on the only
  // one, for it and for the children it starts.
  const std::vector<int> processors = host::allowed_processors();
  if (processors.empty() || !host::keep_to_processor(processors.front())) {
    state.SkipWithError("cannot keep the solves to one processor");
    return;
  }
  for (auto _ : state)
    for (int round = 0; round < rounds; ++round)
      for (size_t c = 0; c < fastest.size(); ++c) {
        std::vector<int> order;
        for (int k = 0; k < builds; ++k)
          order.push_back(static_cast<int>((c + static_cast<size_t>(round) + static_cast<size_t>(k)) %
                                           static_cast<size_t>(builds)));
        const std::array<double, module_builds> seconds =
            solve_together(order, variables, ratio_milli, static_cast<int>(c) + 1);
        for (const int which : order) {
          if (std::isnan(seconds[static_cast<size_t>(which)])) {
            state.SkipWithError("a solve's process failed");
            return;
          }
          fastest[c][which] = std::min(fastest[c][which], seconds[static_cast<size_t>(which)]);
        }
      }
  set_ratio_counters(state, "at_exits", fastest, at_exits);
  set_ratio_counters(state, "per_block", fastest, per_block);
  if (builds > reference) set_ratio_counters(state, "reference", fastest, reference);
  double worst_at_exits = 0;
  double unmetered_total = 0;
  for (const auto& row : fastest) {
    worst_at_exits = std::max(worst_at_exits, row[at_exits] / row[unmetered]);
    unmetered_total += row[unmetered];
  }
  state.counters["worst_seed_at_exits"] = worst_at_exits;
  state.counters["unmetered_seconds"] = unmetered_total;
}
BENCHMARK(SolveRatio)
    ->ArgNames({"variables", "ratio_milli", "seeds", "rounds"})
    // A solve at 1,000 variables and ratio 4.0 takes milliseconds, and its
    // ratio moves by some 6 % from seed to seed: 2,048 seeds put two
    // standard errors near 0.3 %.
    ->Args({1000, 4000, 2048, 3})
    ->Args({1000, 4200, 64, 1})
    ->Args({10000, 4000, 64, 1})
    ->Args({10000, 4200, 16, 1})
    ->Args({100000, 4000, 16, 1})
    // Half a minute to two minutes per build and seed: at ratio 4.2 and at
    // 1,000,000 variables most searches run to their flip limit.
    ->Args({100000, 4200, 4, 1})
    ->Args({1000000, 4000, 4, 1})
    ->Args({1000000, 4200, 2, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], one_solve_flag) == 0) return run_one_solve(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
