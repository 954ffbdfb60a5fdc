// What the runner's own choices cost, each set against its floor side by
// side in one process, with the ratios printed at the end:
//
// - a bench run in a child process of its own (satrun solve started through
//   the child-process unit; it loads the module, generates the challenge and
//   forks the module's own process) against the same solve as one
//   in-process entry_point call on an already loaded module: the price of
//   isolating every run's counters and of surviving status 87;
// - the call alone in a forked child (what every `satrun solve` does)
//   against the in-process call: the price of surviving the module's end;
// - a whole `satrun bench` on one processor with its runs forked by a run
//   worker against the same bench with each run a `satrun solve` process
//   (--exec-per-run), alternating (BM_BenchSweep, its counters): on small
//   challenges a sweep is the runner's overhead, on large ones the module's
//   own time;
// - a call whose process reads the keys the host chose (drawn for the run,
//   installed before entry_point) against one whose module draws its own
//   from the system, paired run by run;
// - reading a DIMACS formula against a bare tokenizing pass (strtol over
//   every token, no validation or clause building).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "host/bench_summary.h"
#include "host/call_in_child.h"
#include "host/child_process.h"
#include "host/dimacs_reader.h"
#include "host/instance_source.h"
#include "host/module_session.h"
#include "host/processors.h"
#include "host/seed_text.h"

namespace {

constexpr uint64_t run_variables = 50;
constexpr uint32_t run_ratio = 3000;
constexpr int64_t run_fuel = 100'000'000;

void BM_InProcessCall(benchmark::State& state) {
  const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
  const host::Seed seed = host::seed_from_integer(1);
  const host::HostChallenge challenge = host::generate_challenge(seed, run_variables, run_ratio);
  host::CallOptions options;
  options.fuel = run_fuel;
  for (auto _ : state) {
    const host::CallOutcome outcome = host::call_entry_point(module, challenge.view(), options);
    benchmark::DoNotOptimize(outcome.saves.size());
  }
}

// The same call as `satrun solve` makes it: in a forked child of this
// process, the saves and counters streamed back.
void BM_CallInChild(benchmark::State& state) {
  const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
  const host::Seed seed = host::seed_from_integer(1);
  const host::HostChallenge challenge = host::generate_challenge(seed, run_variables, run_ratio);
  host::CallOptions options;
  options.fuel = run_fuel;
  for (auto _ : state) {
    const host::ChildCall call = host::call_in_child(module, challenge.view(), options, std::nullopt);
    if (call.end != host::CallEnd::returned) {
      state.SkipWithError("the call in a child did not return");
      break;
    }
    benchmark::DoNotOptimize(call.outcome.saves.size());
  }
}

// Pairs of calls in a child on one seed, one given keys drawn by the host
// for it and one whose module reads the system's own, which goes first
// turning with the pair; seeds turn over 64. Both draw fresh keys for each
// run, so the two do the same work on average. Counters: the geometric mean
// of the per-pair ratios (keys over none) of the call's processor time, and
// of the whole call_in_child with the drawing of the keys, each with the
// range of two standard errors.
void BM_ProcessKeysPaired(benchmark::State& state) {
  const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
  const uint64_t variables = static_cast<uint64_t>(state.range(0));
  std::vector<host::HostChallenge> challenges;
  for (uint64_t k = 0; k < 64; ++k)
    challenges.push_back(host::generate_challenge(host::seed_from_integer(k), variables, 3000));
  host::CallOptions options;
  options.fuel = INT64_MAX;
  std::vector<double> call_ratios, whole_ratios;
  for (auto _ : state) {
    const std::size_t pair = whole_ratios.size();
    double call_seconds[2] = {}, whole_seconds[2] = {};
    for (const int keyed : {static_cast<int>(pair % 2), static_cast<int>(1 - pair % 2)}) {
      const auto start = std::chrono::steady_clock::now();
      host::CallOptions run = options;
      if (keyed) run.process_keys = host::draw_process_keys();
      const host::ChildCall call = host::call_in_child(module, challenges[pair % 64].view(), run, std::nullopt);
      whole_seconds[keyed] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      call_seconds[keyed] = call.outcome.processor_seconds;
      if (call.end != host::CallEnd::returned) state.SkipWithError("the call in a child did not return");
    }
    if (call_seconds[0] > 0 && call_seconds[1] > 0) call_ratios.push_back(call_seconds[1] / call_seconds[0]);
    whole_ratios.push_back(whole_seconds[1] / whole_seconds[0]);
  }
  for (const auto& [name, ratios] : {std::pair("call_cpu", &call_ratios), std::pair("whole", &whole_ratios)}) {
    const host::GeometricMean ratio = host::geometric_mean(*ratios);
    state.counters[std::string(name) + "_keys_over_none"] = ratio.mean;
    state.counters[std::string(name) + "_low"] = ratio.low;
    state.counters[std::string(name) + "_high"] = ratio.high;
  }
}

void BM_ChildProcessRun(benchmark::State& state) {
  const std::string seed = host::seed_to_hex(host::seed_from_integer(1));
  host::ChildTask task;
  task.program = {SATRUN_PATH,     "solve",
                  "--module",      METERED_MODULE_PATH,
                  "--seed",        seed,
                  "--variables",   std::to_string(run_variables),
                  "--ratio-milli", std::to_string(run_ratio),
                  "--fuel",        std::to_string(run_fuel),
                  "--report",      "json"};
  for (auto _ : state) {
    const host::ChildResult result = host::run_child(task);
    if (!result.started) {
      state.SkipWithError("cannot start satrun");
      break;
    }
    if (!result.exited || result.exit_status != 0) {
      state.SkipWithError("satrun solve failed");
      break;
    }
  }
}

// The grids of BM_BenchSweep: 500 small challenges, and large ones whose
// seeds solve within a fraction of a second (others at this ratio run to
// the flip limit for seconds, which would say nothing about the runner).
const std::vector<std::string> small_sweep = {"--seeds", "0..499", "--variables", "50", "--ratio-milli", "3000"};
const std::vector<std::string> large_sweep = {
    "--seeds", "0,1,4,5,7,8,9,12,14,15,17,18,19", "--variables", "1000", "--ratio-milli", "4200"};

struct SweepTime {
  double seconds = 0;
  double processor_seconds = 0;  // the bench's and its descendants', each reaped by its parent
  std::size_t runs = 0;
};

// One bench of `grid` as a child process, kept to `processor` from a thread
// of its own, which the bench inherits that from.
bool time_sweep(const std::vector<std::string>& grid, bool exec_per_run, std::optional<int> processor,
                SweepTime& time) {
  host::ChildTask task;
  task.program = {SATRUN_PATH, "bench", "-q", "--threads", "1", "--module", METERED_MODULE_PATH};
  task.program.insert(task.program.end(), grid.begin(), grid.end());
  if (exec_per_run) task.program.push_back("--exec-per-run");
  host::ChildResult result;
  std::thread([&] {
    if (processor) host::keep_to_processor(*processor);
    result = host::run_child(task);
  }).join();
  if (!result.exited || result.exit_status != 0) return false;
  time.seconds += result.seconds;
  time.processor_seconds += result.processor_seconds;
  for (char c : result.output) time.runs += c == '\n';
  return true;
}

// The same bench run by the run worker and with one satrun solve process
// per run (--exec-per-run), one after the other in every iteration (which
// goes first turns), on one processor: whatever else the machine does falls
// on both alike. Counters: runs per second of each, their ratio, and the
// ratio of processor time per run, which leaves out the other processes'
// turns on the processor that a loaded machine adds to the wall clock.
void BM_BenchSweep(benchmark::State& state, const std::vector<std::string>& grid) {
  const std::vector<int> processors = host::allowed_processors();
  const std::optional<int> processor = processors.empty() ? std::nullopt : std::optional<int>(processors.front());
  SweepTime worker, exec;
  bool exec_first = false;
  for (auto _ : state) {
    for (const bool exec_turn : {exec_first, !exec_first}) {
      if (!time_sweep(grid, exec_turn, processor, exec_turn ? exec : worker)) {
        state.SkipWithError("satrun bench failed");
        return;
      }
    }
    exec_first = !exec_first;
  }
  if (worker.runs == 0 || exec.runs == 0) return;
  const double worker_rate = static_cast<double>(worker.runs) / worker.seconds;
  const double exec_rate = static_cast<double>(exec.runs) / exec.seconds;
  state.counters["worker_runs_per_s"] = worker_rate;
  state.counters["exec_runs_per_s"] = exec_rate;
  state.counters["ratio"] = worker_rate / exec_rate;
  state.counters["cpu_ratio"] = (exec.processor_seconds / static_cast<double>(exec.runs)) /
                                (worker.processor_seconds / static_cast<double>(worker.runs));
}

std::string dimacs_text(uint64_t variables) {
  const host::HostChallenge challenge = host::generate_challenge(host::seed_from_integer(3), variables, 4267);
  std::string text = "p cnf " + std::to_string(variables) + " " + std::to_string(challenge.clause_count()) + "\n";
  for (uint64_t i = 0; i < challenge.clause_count(); ++i) {
    const std::span<const int32_t> clause = challenge.clause(i);
    for (int32_t literal : clause) text += std::to_string(literal) + " ";
    text += "0\n";
  }
  return text;
}

void BM_ReadDimacs(benchmark::State& state) {
  const std::string text = dimacs_text(static_cast<uint64_t>(state.range(0)));
  for (auto _ : state) {
    const host::DimacsFormula formula = host::parse_dimacs(text, "bench.cnf");
    benchmark::DoNotOptimize(formula.challenge.view().clauses.data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

void BM_TokenizeFloor(benchmark::State& state) {
  const std::string text = dimacs_text(static_cast<uint64_t>(state.range(0)));
  const char* body = text.c_str() + text.find('\n') + 1;
  for (auto _ : state) {
    long sum = 0;
    char* end = nullptr;
    for (const char* at = body; *at != '\0'; at = end) {
      sum += std::strtol(at, &end, 10);
      if (end == at) break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

BENCHMARK(BM_InProcessCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallInChild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChildProcessRun)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BenchSweep, small, small_sweep)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BenchSweep, large, large_sweep)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessKeysPaired)->Arg(50)->Arg(1000)->Iterations(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadDimacs)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeFloor)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("call in a forked child / in-process call", "BM_CallInChild", "BM_InProcessCall");
  reporter.print_ratio("child-process run / in-process call", "BM_ChildProcessRun", "BM_InProcessCall");
  reporter.print_ratio("DIMACS reader / tokenizing floor", "BM_ReadDimacs/100000", "BM_TokenizeFloor/100000");
  benchmark::Shutdown();
  return 0;
}
