// Flips per second of the search on generated instances, against references
// measured in the same process:
//
//   Steady/<n>/<ratio>/<layout>  the search loop in-process and unmetered,
//       over a long run: timed (thread CPU time) from the end of a warm-up
//       that covers the first descent to the end of the run, so the rate is
//       that of the plateau where a solve spends its flips. Runs that solve
//       within the warm-up give no figure. Layouts: 0 = lists, 1 = packed.
//   Floor/<n>/<ratio>  the memory traffic of the same steps without the
//       search's logic: the packed formula, the clause and variable of each
//       step recorded from the packed run, replayed as bare reads and writes
//       (the clause's cell and literals, each literal's break count, both
//       lists of the flipped variable and the cell of every listed clause).
//       No decision, no branch on a count: what memory allows for these steps.
//   Module/<n>/<ratio>/<build>  whole entry_point calls of the unmetered
//       (0) and the metered (1) module on instances that the search solves
//       within a cap; the flips are those of an in-process run of the same
//       instance, which makes the same decisions. The time (thread CPU time
//       of the call) includes preprocessing and building the state.
//
// The table at the end gives, per size and ratio, each rate, search time
// per flip over the floor's, and metered over unmetered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "algorithms/satisfiability/native_sat/initial_assignment.h"
#include "algorithms/satisfiability/native_sat/kept_break_counts.h"
#include "algorithms/satisfiability/native_sat/packed_formula.h"
#include "algorithms/satisfiability/native_sat/preprocess.h"
#include "algorithms/satisfiability/native_sat/schedule.h"
#include "algorithms/satisfiability/native_sat/search.h"
#include "challenges/satisfiability/instance_generator.h"
#include "host/module_session.h"

namespace {

using namespace native_sat;

// The calling thread's CPU time: on a shared machine it leaves out the time
// the thread waits for a core.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The first descent from the initial assignment takes about n flips at
// these ratios; the warm-up leaves ample room for it.
uint64_t warm_up_flips(uint64_t n) { return std::max<uint64_t>(1000000, 3 * n); }
// The measured part of a long run: long against the warm-up, and a few
// seconds at every size.
uint64_t measured_flips(uint64_t n) { return n <= 10000 ? 20000000 : 8000000; }
// The floor replays at most this many recorded steps (8 bytes each).
constexpr uint64_t most_recorded_steps = 4000000;
// Module runs: instances solved within this many flips in-process, and by
// at least this many, so that the search outweighs the setup.
uint64_t module_flip_cap(uint64_t n) { return n <= 10000 ? 20000000 : 10000000; }
constexpr uint64_t fewest_module_flips = 200000;

struct Instance {
  uint64_t n;
  uint32_t ratio_milli;
  uint8_t seed[32];
  satisfiability::Challenge challenge;

  Instance(uint64_t variables, uint32_t ratio, int64_t seed_number) : n(variables), ratio_milli(ratio) {
    for (int k = 0; k < 32; ++k) seed[k] = static_cast<uint8_t>(seed_number * 37 + k * 11 + 1);
    challenge = satisfiability::generate_instance(seed, {n, ratio_milli});
  }
  ~Instance() { satisfiability::release_challenge(challenge); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  SolverState<uint8_t> fresh_state() const {
    SimplifiedFormula formula = preprocess_clauses(copy_clauses(challenge), n, seed);
    return build_solver_state<uint8_t>(std::move(formula), n, seed);
  }
};

SearchSchedule schedule_for(const SolverState<uint8_t>& state, uint64_t flip_cap) {
  const uint64_t m = state.clauses.size();
  SearchSchedule schedule = build_search_schedule(state.variable_count, clause_ratio_of(state.variable_count, m),
                                                  mean_clause_length_of(state.literal_total, m));
  schedule.max_flips = std::min(schedule.max_flips, flip_cap);
  return schedule;
}

// What the table gathers per size and ratio, summed over seeds.
struct Figures {
  double steady_flips[2] = {};
  double steady_seconds[2] = {};
  double floor_steps = 0;
  double floor_seconds = 0;
  double module_flips[2] = {};
  double module_seconds[2] = {};
  double metered_fuel = 0;
};
std::map<std::pair<uint64_t, uint32_t>, Figures>& figures() {
  static std::map<std::pair<uint64_t, uint32_t>, Figures> table;
  return table;
}

// The steps of the packed run's measured part, for the floor.
struct RecordedStep {
  uint32_t clause;
  uint32_t variable;
};
std::map<std::pair<uint64_t, uint32_t>, std::vector<std::vector<RecordedStep>>>& recordings() {
  static std::map<std::pair<uint64_t, uint32_t>, std::vector<std::vector<RecordedStep>>> table;
  return table;
}

// Arguments: variables, ratio in thousandths, seed number, layout.
void Steady(benchmark::State& bench) {
  const Instance instance(static_cast<uint64_t>(bench.range(0)), static_cast<uint32_t>(bench.range(1)), bench.range(2));
  const auto layout = bench.range(3) == 0 ? SearchLayout::lists : SearchLayout::packed;
  const uint64_t warm_up = warm_up_flips(instance.n);
  Figures& figures_here = figures()[{instance.n, instance.ratio_milli}];
  for (auto _ : bench) {
    SolverState<uint8_t> state = instance.fresh_state();
    const SearchSchedule schedule = schedule_for(state, warm_up + measured_flips(instance.n));
    NoiseController controller;
    controller.last_unsat_count = state.unsat_clauses.size();
    std::vector<RecordedStep> steps;
    if (layout == SearchLayout::packed) steps.reserve(most_recorded_steps);
    uint64_t flips = 0;
    double start = 0;
    const SearchResult result = run_search_in(layout, state, schedule, controller, [&](uint64_t clause, uint64_t v) {
      if (++flips == warm_up) start = thread_seconds();
      if (flips > warm_up && steps.size() < steps.capacity())
        steps.push_back({static_cast<uint32_t>(clause), static_cast<uint32_t>(v)});
    });
    const double end = thread_seconds();
    if (result.flips <= warm_up) {
      bench.SetIterationTime(0);
      bench.counters["solved_in_warm_up"] = 1;
      continue;
    }
    const double seconds = end - start;
    bench.SetIterationTime(seconds);
    const double measured = static_cast<double>(result.flips - warm_up);
    bench.counters["flips_per_second"] = measured / seconds;
    figures_here.steady_flips[bench.range(3)] += measured;
    figures_here.steady_seconds[bench.range(3)] += seconds;
    if (layout == SearchLayout::packed) recordings()[{instance.n, instance.ratio_milli}].push_back(std::move(steps));
  }
}

// One replayed step: the reads and writes the step made, with no decision.
// The sum keeps the reads from being optimised away.
uint64_t replay_step(const PackedFormula& formula, KeptBreakCounts& kept, support::Vec<uint8_t>& counts,
                     support::Vec<uint8_t>& assignment, RecordedStep step) {
  uint64_t sum = counts[step.clause];
  const Literal* literals = formula.clause_begin(step.clause);
  for (uint64_t t = 0; t < formula.clause_length(step.clause); ++t) sum += kept.breaks[variable_of(literals[t])];
  const uint64_t v = step.variable;
  const uint32_t* const lists = formula.occurrences.data();
  const uint32_t* const middle = lists + formula.occurrence_start[2 * v + 1];
  const auto gain = static_cast<uint8_t>(assignment[v] ? 255 : 1);
  const auto loss = static_cast<uint8_t>(assignment[v] ? 1 : 255);
  for (const uint32_t* p = lists + formula.occurrence_start[2 * v]; p != middle; ++p) {
    counts[*p] = static_cast<uint8_t>(counts[*p] + gain);
    kept.true_variables[*p] ^= step.variable;
  }
  for (const uint32_t* p = middle; p != lists + formula.occurrence_start[2 * v + 2]; ++p) {
    counts[*p] = static_cast<uint8_t>(counts[*p] + loss);
    kept.true_variables[*p] ^= step.variable;
  }
  assignment[v] = static_cast<uint8_t>(1 - assignment[v]);
  return sum;
}

// Arguments: variables, ratio in thousandths, seed number (as Steady).
void Floor(benchmark::State& bench) {
  const Instance instance(static_cast<uint64_t>(bench.range(0)), static_cast<uint32_t>(bench.range(1)), bench.range(2));
  auto& recorded = recordings()[{instance.n, instance.ratio_milli}];
  if (recorded.empty()) {
    bench.SkipWithError("no recorded packed run (Steady/.../1 did not run or solved early)");
    return;
  }
  const std::vector<RecordedStep> steps = std::move(recorded.front());
  recorded.erase(recorded.begin());
  Figures& figures_here = figures()[{instance.n, instance.ratio_milli}];
  for (auto _ : bench) {
    SolverState<uint8_t> state = instance.fresh_state();
    const PackedFormula formula = pack_formula(state.clauses, state.pos_occurrences, state.neg_occurrences);
    KeptBreakCounts kept = count_breaks(formula, state.true_counts, state.assignment);
    uint64_t sum = 0;
    const double start = thread_seconds();
    for (const RecordedStep step : steps) sum += replay_step(formula, kept, state.true_counts, state.assignment, step);
    const double seconds = thread_seconds() - start;
    benchmark::DoNotOptimize(sum);
    bench.SetIterationTime(seconds);
    bench.counters["steps_per_second"] = static_cast<double>(steps.size()) / seconds;
    figures_here.floor_steps += static_cast<double>(steps.size());
    figures_here.floor_seconds += seconds;
  }
}

const host::LoadedModule& module(int which) {
  static const host::LoadedModule modules[] = {host::LoadedModule::open(UNMETERED_MODULE_PATH),
                                               host::LoadedModule::open(METERED_MODULE_PATH)};
  return modules[which];
}

// The flips an in-process search takes to solve the instance, or 0 when it
// does not within module_flip_cap; remembered across the two builds.
uint64_t flips_to_solve(const Instance& instance, int64_t seed_number) {
  static std::map<std::tuple<uint64_t, uint32_t, int64_t>, uint64_t> known;
  const auto key = std::make_tuple(instance.n, instance.ratio_milli, seed_number);
  const auto found = known.find(key);
  if (found != known.end()) return found->second;
  SolverState<uint8_t> state = instance.fresh_state();
  NoiseController controller;
  controller.last_unsat_count = state.unsat_clauses.size();
  const SearchResult result = run_search(state, schedule_for(state, module_flip_cap(instance.n)), controller);
  const uint64_t flips = result.outcome == SearchOutcome::solved ? result.flips : 0;
  known[key] = flips;
  return flips;
}

// Arguments: variables, ratio in thousandths, seed number, build.
void Module(benchmark::State& bench) {
  const Instance instance(static_cast<uint64_t>(bench.range(0)), static_cast<uint32_t>(bench.range(1)), bench.range(2));
  const int which = static_cast<int>(bench.range(3));
  const uint64_t flips = flips_to_solve(instance, bench.range(2));
  if (flips < fewest_module_flips) {
    bench.SkipWithError("the instance is not solved within the module flip range");
    return;
  }
  Figures& figures_here = figures()[{instance.n, instance.ratio_milli}];
  host::CallOptions options;
  options.fuel = int64_t{1} << 62;
  for (auto _ : bench) {
    const double start = thread_seconds();
    const host::CallOutcome outcome = host::call_entry_point(module(which), instance.challenge, options);
    const double seconds = thread_seconds() - start;
    bench.SetIterationTime(seconds);
    bench.counters["flips_per_second"] = static_cast<double>(flips) / seconds;
    figures_here.module_flips[which] += static_cast<double>(flips);
    figures_here.module_seconds[which] += seconds;
    if (which == 1)
      figures_here.metered_fuel += static_cast<double>(outcome.before.fuel_remaining - outcome.after.fuel_remaining);
  }
}

double rate(double flips, double seconds) { return seconds > 0 ? flips / seconds : 0; }

void print_table() {
  std::printf(
      "\nflips per second (M), in-process steady state (lists, packed), floor, and "
      "whole module calls (unmetered, metered);\nsearch/floor: time per flip of the "
      "packed search over the floor's; met/unm: metered time over unmetered\n");
  std::printf("%9s %6s %9s %9s %9s %13s %10s %10s %9s %11s\n", "variables", "ratio", "lists", "packed", "floor",
              "search/floor", "unmetered", "metered", "met/unm", "fuel/flip");
  for (const auto& [key, f] : figures()) {
    const double lists = rate(f.steady_flips[0], f.steady_seconds[0]);
    const double packed = rate(f.steady_flips[1], f.steady_seconds[1]);
    const double floor = rate(f.floor_steps, f.floor_seconds);
    const double unmetered = rate(f.module_flips[0], f.module_seconds[0]);
    const double metered = rate(f.module_flips[1], f.module_seconds[1]);
    std::printf("%9lu %6.3f %9.3f %9.3f %9.3f %13.2f %10.3f %10.3f %9.3f %11.0f\n", key.first, key.second / 1000.0,
                lists / 1e6, packed / 1e6, floor / 1e6, packed > 0 ? floor / packed : 0, unmetered / 1e6, metered / 1e6,
                unmetered > 0 ? unmetered / metered : 0,
                f.module_flips[1] > 0 ? f.metered_fuel / f.module_flips[1] : 0);
  }
}

struct Size {
  int64_t n;
  int64_t seeds;
};

}  // namespace

int main(int argc, char** argv) {
  // Seeds per size: enough to smooth the instance-to-instance spread within
  // a few minutes in all.
  const Size sizes[] = {{1000, 3}, {10000, 3}, {100000, 2}, {1000000, 1}};
  for (const int64_t ratio : {4200, 4267})
    for (const Size& size : sizes)
      for (int64_t seed = 0; seed < size.seeds; ++seed) {
        for (int64_t layout = 0; layout < 2; ++layout)
          benchmark::RegisterBenchmark("Steady", Steady)
              ->Args({size.n, ratio, seed, layout})
              ->Iterations(1)
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Floor", Floor)
            ->Args({size.n, ratio, seed})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
  // Whole solves need instances the search settles within the cap: ratio
  // 4.2 up to 10,000 variables, 4.0 at 100,000 (where 4.2 rarely settles
  // within 10 million flips); several seeds, since some are not solved.
  struct ModuleSize {
    int64_t n;
    int64_t ratio;
    int64_t seeds;
  };
  for (const ModuleSize& size : {ModuleSize{1000, 4200, 8}, ModuleSize{10000, 4200, 8}, ModuleSize{100000, 4000, 4}})
    for (int64_t seed = 0; seed < size.seeds; ++seed)
      for (int64_t which = 0; which < 2; ++which)
        benchmark::RegisterBenchmark("Module", Module)
            ->Args({size.n, size.ratio, seed, which})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_table();
  return 0;
}
