// Flips per second of the search loop on generated instances, in-process and
// unmetered. Each iteration builds a fresh state (not timed) and times one
// run of the loop (thread CPU time), up to a flip cap; flips are counted by
// the loop itself.
// At the end a table gives flips per second per size and ratio over all
// seeds, beside the figures of a fast local-search solver for scale.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "algorithms/satisfiability/native_sat/initial_assignment.h"
#include "algorithms/satisfiability/native_sat/preprocess.h"
#include "algorithms/satisfiability/native_sat/schedule.h"
#include "algorithms/satisfiability/native_sat/search.h"
#include "challenges/satisfiability/instance_generator.h"

namespace {

using namespace native_sat;

struct Totals {
  double flips = 0;
  double seconds = 0;
  int solved = 0;
  int runs = 0;
};
std::map<std::pair<int64_t, int64_t>, Totals>& totals() {
  static std::map<std::pair<int64_t, int64_t>, Totals> table;
  return table;
}

// The calling thread's CPU time: on a shared machine it leaves out the time
// the thread waits for a core.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

uint64_t flip_cap(uint64_t n) { return n <= 10000 ? 2000000 : 6000000; }

// Arguments: variables, ratio in thousandths, seed number.
void BM_SearchLoop(benchmark::State& bench) {
  const uint64_t n = static_cast<uint64_t>(bench.range(0));
  const uint32_t ratio_milli = static_cast<uint32_t>(bench.range(1));
  uint8_t seed[32] = {};
  for (int k = 0; k < 32; ++k) seed[k] = static_cast<uint8_t>(bench.range(2) * 37 + k * 11 + 1);

  satisfiability::Challenge challenge = satisfiability::generate_instance(seed, {n, ratio_milli});
  double flips = 0;
  int solved = 0;
  for (auto _ : bench) {
    SimplifiedFormula formula = preprocess_clauses(copy_clauses(challenge), n, seed);
    SolverState<uint8_t> state = build_solver_state<uint8_t>(std::move(formula), n, seed);
    const uint64_t m = state.clauses.size();
    SearchSchedule schedule = build_search_schedule(
        n, clause_ratio_of(n, m), mean_clause_length_of(state.literal_total, m));
    if (schedule.max_flips > flip_cap(n)) schedule.max_flips = flip_cap(n);
    NoiseController controller;
    controller.last_unsat_count = state.unsat_clauses.size();

    const double start = thread_seconds();
    const SearchResult result = run_search(state, schedule, controller);
    bench.SetIterationTime(thread_seconds() - start);
    flips += static_cast<double>(result.flips);
    if (result.outcome == SearchOutcome::solved) ++solved;
    benchmark::DoNotOptimize(state.assignment.data());
  }
  satisfiability::release_challenge(challenge);

  bench.counters["flips"] = benchmark::Counter(flips, benchmark::Counter::kAvgIterations);
  bench.counters["flips_per_second"] = benchmark::Counter(flips, benchmark::Counter::kIsRate);
  bench.counters["solved"] = benchmark::Counter(solved, benchmark::Counter::kAvgIterations);
}

int64_t iterations_for(int64_t n) {
  return n <= 1000 ? 20 : n <= 10000 ? 5 : n <= 100000 ? 2 : 1;
}

// Flips per second of a fast well-known local-search solver on this kind of
// machine, for scale.
double reference_rate(int64_t n) {
  return n <= 1000 ? 6.0e6 : n <= 10000 ? 4.0e6 : n <= 100000 ? 1.1e6 : 0.5e6;
}

class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      int64_t n = 0, ratio = 0;
      std::sscanf(run.run_name.args.c_str(), "%ld/%ld", &n, &ratio);
      Totals& t = totals()[{n, ratio}];
      t.flips += run.counters.at("flips").value * static_cast<double>(run.iterations);
      t.seconds += run.real_accumulated_time;
      t.solved += static_cast<int>(run.counters.at("solved").value * static_cast<double>(run.iterations) + 0.5);
      t.runs += static_cast<int>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [n, ratio, seed] :
       std::initializer_list<std::tuple<int64_t, int64_t, int64_t>>{
           {1000, 4000, 0}, {1000, 4000, 1}, {1000, 4000, 2}, {1000, 4200, 0}, {1000, 4200, 1},
           {1000, 4200, 2}, {10000, 4000, 0}, {10000, 4000, 1}, {10000, 4000, 2},
           {10000, 4200, 0}, {10000, 4200, 1}, {10000, 4200, 2}, {100000, 4000, 0},
           {100000, 4000, 1}, {100000, 4000, 2}, {100000, 4200, 0}, {100000, 4200, 1},
           {100000, 4200, 2}, {1000000, 4000, 0}, {1000000, 4000, 1}, {1000000, 4000, 2}}) {
    benchmark::RegisterBenchmark("BM_SearchLoop", BM_SearchLoop)
        ->Args({n, ratio, seed})
        ->Iterations(iterations_for(n))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%10s %6s %6s %12s %14s %10s %8s\n", "variables", "ratio", "runs", "flips",
              "flips/s", "reference", "ratio");
  for (const auto& [key, t] : totals()) {
    const double rate = t.seconds > 0 ? t.flips / t.seconds : 0;
    std::printf("%10ld %6.3f %3d/%-2d %12.0f %14.0f %10.0f %8.2f\n", key.first,
                static_cast<double>(key.second) / 1000.0, t.solved, t.runs, t.flips, rate,
                reference_rate(key.first), rate / reference_rate(key.first));
  }
  return 0;
}
