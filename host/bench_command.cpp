// `satrun bench`: every combination of seeds, difficulties and modules, each
// run in a child process of its own (see bench_child.h). T worker threads
// keep T children running at once. SIGINT or SIGTERM stops the running
// children; the lines, summary and plot then cover the runs that completed.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

#include "host/bench_child.h"
#include "host/bench_plot.h"
#include "host/bench_run.h"
#include "host/bench_summary.h"
#include "host/build_info.h"
#include "host/child_process.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/instance_source.h"
#include "host/module_session.h"
#include "host/output_error.h"
#include "host/seed_text.h"

namespace host {
namespace {

// The generator accepts these variable counts (below 2^32).
constexpr uint64_t largest_variable_count = (uint64_t{1} << 31) - 2;

std::string clock_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "--:--";
  const auto total = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", total / 60, total % 60);
  return text;
}

// A progress line on standard error, only when it is a terminal and wanted.
class ProgressBar {
 public:
  ProgressBar(std::size_t total, bool wanted)
      : total_(total), shown_(wanted && isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

  // Redraws at most ten times a second, and always for the last run.
  void update(std::size_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total_ && done != 0 && now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : NAN;
    constexpr int width = 30;
    const int filled = total_ ? static_cast<int>(width * done / total_) : width;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '-');
    std::fprintf(stderr, "\r[%s] %zu/%zu  %.1f runs/s  %s left ", bar.c_str(), done, total_, rate,
                 clock_text(left).c_str());
    if (done == total_) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  std::size_t total_;
  bool shown_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
};

std::vector<BenchJob> make_jobs(const BenchOptions& options, std::size_t modules) {
  std::vector<ListedSeed> seeds;
  for (const std::string& term : options.seed_terms) {
    try {
      for (ListedSeed& seed : parse_seed_list(term)) seeds.push_back(seed);
    } catch (const std::invalid_argument& error) {
      throw InputError(std::string("--seeds: ") + error.what());
    }
  }
  if (seeds.empty()) throw InputError("--seeds: no seeds given");
  std::vector<uint64_t> variables;
  std::vector<uint64_t> ratios;
  try {
    variables = parse_unsigned_list(options.variables, largest_variable_count);
    ratios = parse_unsigned_list(options.ratio_milli, std::numeric_limits<uint32_t>::max());
  } catch (const std::invalid_argument& error) {
    throw InputError(std::string("--variables/--ratio-milli: ") + error.what());
  }
  for (uint64_t n : variables)
    if (n == 0) throw InputError("--variables: the generator needs at least 1 variable");
  std::vector<BenchJob> jobs;
  for (uint64_t n : variables)
    for (uint64_t ratio : ratios)
      for (const ListedSeed& seed : seeds)
        for (std::size_t module = 0; module < modules; ++module)
          jobs.push_back({seed_to_hex(seed.seed), seed.index, n, static_cast<uint32_t>(ratio), module});
  return jobs;
}

// Says how far an interrupted bench got; the status is the signal's.
int report_interruption(std::size_t completed, std::size_t total) {
  const int signal = interrupt_signal();
  std::cerr << "satrun bench: interrupted by " << signal_name(signal) << " after " << completed << " of " << total
            << " runs; the lines, summary and plot cover those\n";
  return status_for_signal(signal);
}

}  // namespace

int run_bench(const BenchOptions& options) {
  std::vector<BenchModule> modules;
  for (const std::string& path : options.module_paths) {
    LoadedModule::open(path);  // a clear error now rather than one per run
    modules.push_back({path, module_digest(path), module_target(path)});
  }
  const std::vector<BenchJob> jobs = make_jobs(options, modules.size());

  std::ofstream file;
  if (!options.output_path.empty()) {
    file.open(options.output_path, std::ios::out | std::ios::trunc);
    if (!file) throw InputError("cannot write " + options.output_path);
  }
  if (!options.plot_path.empty() && !std::ofstream(options.plot_path, std::ios::out | std::ios::app))
    throw InputError("cannot write " + options.plot_path);
  std::ostream& lines = options.output_path.empty() ? std::cout : file;
  std::ostream& summary_out = options.output_path.empty() ? std::cerr : std::cout;

  const BenchChildSettings settings{bench_child_command(), options.fuel, options.time_limit_seconds};
  watch_interrupts();
  // Empty for a job that has not run, or whose run an interruption stopped.
  std::vector<std::optional<BenchRun>> results(jobs.size());
  std::vector<bool> finished(jobs.size(), false);
  std::atomic<std::size_t> next_job{0};
  // Set when a line could not be written: the runs after it would be lost
  // too, so no new run starts.
  std::atomic<bool> lines_lost{false};
  std::mutex mutex;
  std::size_t next_to_write = 0, done = 0;
  ProgressBar progress(jobs.size(), !options.quiet);
  progress.update(0);

  auto write_line = [&](const BenchRun& run) {
    lines << bench_run_json(run).dump() << '\n';
    lines.flush();
    if (!lines) lines_lost = true;
  };
  // Lines come out in job order whatever order the runs finish in, so two
  // benches over the same grid write their lines in the same order.
  auto worker = [&] {
    for (std::size_t i; !lines_lost && interrupt_signal() == 0 && (i = next_job.fetch_add(1)) < jobs.size();) {
      std::optional<BenchRun> run;
      try {
        run = run_bench_job(jobs[i], modules[jobs[i].module_index], settings);
      } catch (const std::exception& error) {
        run.emplace();
        run->job = jobs[i];
        run->module = modules[jobs[i].module_index].path;
        run->report.result = std::string("the run could not be started: ") + error.what();
      }
      std::lock_guard<std::mutex> lock(mutex);
      finished[i] = true;
      results[i] = std::move(run);
      for (; next_to_write < jobs.size() && finished[next_to_write]; ++next_to_write)
        if (results[next_to_write]) write_line(*results[next_to_write]);
      if (results[i]) progress.update(++done);
    }
  };
  const unsigned threads = std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(jobs.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();

  // After an interruption the runs that completed behind a stopped one are
  // still waiting for their lines.
  for (; next_to_write < jobs.size() && !lines_lost; ++next_to_write)
    if (results[next_to_write]) write_line(*results[next_to_write]);
  if (lines_lost)
    throw OutputError((options.output_path.empty() ? std::string("standard output") : options.output_path) +
                      " could not be written; the bench stopped");
  std::vector<BenchRun> runs;
  std::size_t failed = 0;
  for (auto& result : results) {
    if (!result) continue;
    failed += !result->completed;
    runs.push_back(std::move(*result));
  }
  if (!options.quiet) write_summary(summary_out, runs, options.module_paths);
  if (!options.plot_path.empty()) write_plot_file(options.plot_path, runs);
  if (interrupt_signal() != 0) return report_interruption(runs.size(), jobs.size());
  if (failed > 0) {
    std::cerr << "satrun bench: " << failed << " of " << runs.size()
              << " runs failed to report; their lines say why\n";
    return 1;
  }
  return 0;
}

}  // namespace host
