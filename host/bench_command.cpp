// `satrun bench`: the job grid (bench_jobs.h), or a shard's slice of it
// (bench_shard.h), run job by job, each in a child process of its own
// (bench_child.h), by T worker threads that keep T children running at once
// (or, side by side, T seeds whose modules run at the same moment on one
// processor each);
// the lines (bench_lines.h) appended to the runs a resumed file holds
// already (bench_line_file.h), a progress line on a terminal
// (progress_bar.h), then the summary and the plot. SIGINT or SIGTERM stops
// the running children; the lines, summary and plot then cover the runs
// that completed.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "host/bench_child.h"
#include "host/bench_grid.h"
#include "host/bench_jobs.h"
#include "host/bench_line_file.h"
#include "host/bench_lines.h"
#include "host/bench_plot.h"
#include "host/bench_shard.h"
#include "host/bench_summary.h"
#include "host/bench_worker.h"
#include "host/build_info.h"
#include "host/child_process.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/file_replacement.h"
#include "host/input_stream.h"
#include "host/module_session.h"
#include "host/output_error.h"
#include "host/output_lock.h"
#include "host/processors.h"
#include "host/progress_bar.h"
#include "host/same_file_check.h"
#include "host/waking_output.h"

namespace host {
namespace {

std::vector<BenchModule> open_modules(const std::vector<std::string>& paths) {
  std::vector<BenchModule> modules;
  for (const std::string& path : paths) {
    LoadedModule::open(path);  // a clear error now rather than one per run
    modules.push_back({path, module_digest(path), module_target(path)});
  }
  return modules;
}

// Where the lines and the summary go: the lines to --output or standard
// output, the summary to whichever of standard output and standard error
// the lines leave free. Both files are opened before the first run, so a
// path that cannot be written costs no runs, and a FIFO's reader sees one
// writer from start to end. Both are written so that an interruption still
// ends a bench whose reader has stopped (waking_output.h).
struct BenchOutputs {
  std::unique_ptr<WakingFile> file;
  std::unique_ptr<WakingFile> plot;
  std::ostream* lines = &std::cout;
  std::ostream* summary = &std::cerr;
  std::string lines_name = "standard output";
  bool reorderable = false;       // a regular file, put in job order at the end
  OutputLock lock;                // held on the file while the bench runs
  std::vector<BenchRun> earlier;  // the runs a resumed bench found in the file
};

// A regular --output file that holds lines already is resumed: its lines
// must all be runs of this grid and shard, or the bench is refused before
// anything is written, leaving the file as it was; their jobs are not run
// again. A device or a pipe is written as it is.
LinesFile resumable_lines(const std::string& path, const std::vector<BenchJob>& grid, const BenchShard& shard) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  remove_stale_sorting_files(path);
  LinesFile file = read_lines_file_at(path, path);
  check_resumable(file, grid, shard);
  return file;
}

// A last line cut short by a killed bench is cut off, and its job runs again.
void cut_unfinished_line(const std::string& path, const LinesFile& file, bool quiet) {
  if (!file.unfinished_line) return;
  std::error_code error;
  std::filesystem::resize_file(path, file.whole_bytes, error);
  if (error) throw InputError("cannot write " + path + ": " + error.message());
  if (!quiet)
    std::cerr << "satrun bench: " << path << ": cut off its unfinished last line (a bench that was killed); "
              << "that job runs again\n";
}

void open_outputs(const BenchOptions& options, const std::vector<BenchJob>& grid, const BenchShard& shard,
                  BenchOutputs& outputs) {
  const bool to_file = !options.output_path.empty();
  if (to_file) outputs.lock = OutputLock::take(options.output_path);
  const LinesFile resumed = to_file ? resumable_lines(options.output_path, grid, shard) : LinesFile{};
  if (!options.plot_path.empty()) outputs.plot = std::make_unique<WakingFile>(options.plot_path, false);
  if (!to_file) return;
  cut_unfinished_line(options.output_path, resumed, options.quiet);
  for (const FiledRun& filed : resumed.runs) outputs.earlier.push_back(filed.run);
  outputs.file = std::make_unique<WakingFile>(options.output_path, true);
  outputs.lines = &outputs.file->stream();
  outputs.summary = &std::cout;
  outputs.lines_name = options.output_path;
  outputs.reorderable = outputs.file->regular();
}

// The jobs of the shard whose runs are not in the file already.
std::vector<BenchJob> jobs_to_run(const std::vector<BenchJob>& jobs, const std::vector<BenchRun>& earlier) {
  std::set<uint64_t> done;
  for (const BenchRun& run : earlier) done.insert(run.job.index);
  std::vector<BenchJob> rest;
  for (const BenchJob& job : jobs)
    if (!done.count(job.index)) rest.push_back(job);
  return rest;
}

// A run that could not even be started still gets its line, saying why.
BenchRun unstarted_run(const BenchJob& job, const BenchModule& module, const std::exception& error) {
  BenchRun run;
  run.job = job;
  run.module = module.path;
  run.report.result = std::string("the run could not be started: ") + error.what();
  return run;
}

// The first job of each run of jobs on the same seed and difficulty, then
// the end: a group whose modules run side by side.
std::vector<std::size_t> seed_group_starts(const std::vector<BenchJob>& jobs) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (i == 0 || jobs[i].seed_hex != jobs[i - 1].seed_hex || jobs[i].variables != jobs[i - 1].variables ||
        jobs[i].ratio_milli != jobs[i - 1].ratio_milli)
      starts.push_back(i);
  starts.push_back(jobs.size());
  return starts;
}

// Runs every job unless an interruption or a lost line stops the bench
// first. A worker takes the next job as soon as its run is over; side by
// side, it takes the next seed's group and runs its modules at the same
// moment on the worker's own processor, so that whatever else the machine
// does in those seconds falls on every module of the seed alike.
void run_jobs(const std::vector<BenchJob>& jobs, const std::vector<BenchModule>& modules,
              const BenchChildSettings& settings, unsigned threads, bool side_by_side, BenchLineWriter& lines,
              ProgressBar& progress) {
  auto run_job = [&](std::size_t i, BenchWorker* worker) {
    const BenchModule& module = modules[jobs[i].module_index];
    std::optional<BenchRun> run;
    try {
      run = worker != nullptr ? worker->run(jobs[i], module, settings) : run_bench_job(jobs[i], module, settings);
    } catch (const std::exception& error) {
      run = unstarted_run(jobs[i], module, error);
    }
    const bool ran = run.has_value();
    const std::size_t done = lines.finish(i, std::move(run));
    if (ran) progress.update(done);
  };
  const std::vector<std::size_t> starts = side_by_side ? seed_group_starts(jobs) : std::vector<std::size_t>{};
  const std::size_t work = side_by_side ? starts.size() - 1 : jobs.size();
  const std::vector<int> processors = side_by_side ? allowed_processors() : std::vector<int>{};
  if (side_by_side && processors.empty())
    throw std::runtime_error("--side-by-side: this process may run on no processor");
  std::atomic<std::size_t> next{0};
  auto worker = [&](unsigned index) {
    // Should the processor refuse the thread, its groups still start
    // together, only not on one processor.
    if (side_by_side) keep_to_processor(processors[index % processors.size()]);
    // One run worker per run this thread keeps going, started from this
    // thread (a worker ends with the thread that started it) and so kept to
    // its processor too.
    std::vector<std::unique_ptr<BenchWorker>> workers;
    auto worker_for = [&](std::size_t slot) -> BenchWorker* {
      if (!settings.in_workers) return nullptr;
      while (workers.size() <= slot) workers.push_back(std::make_unique<BenchWorker>(settings.command));
      try {
        workers[slot]->start();
      } catch (const std::exception&) {
        // The run says why when it tries again.
      }
      return workers[slot].get();
    };
    for (std::size_t w; !lines.lost() && interrupt_signal() == 0 && (w = next.fetch_add(1)) < work;) {
      if (!side_by_side) {
        run_job(w, worker_for(0));
        continue;
      }
      std::vector<std::thread> group;
      for (std::size_t i = starts[w]; i < starts[w + 1]; ++i) group.emplace_back(run_job, i, worker_for(i - starts[w]));
      for (std::thread& run : group) run.join();
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(work, 1))));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker, t);
  worker(0);
  for (std::thread& thread : pool) thread.join();
}

// --check: everything is parsed and every module opened by now; the grid is
// told and nothing is run or written.
int report_check(const std::vector<BenchJob>& grid, const std::vector<BenchJob>& shard_jobs, const BenchShard& shard,
                 const BenchOptions& options) {
  std::cout << "satrun bench --check: grid " << (grid.empty() ? std::string("(empty)") : grid.front().grid) << ", "
            << grid.size() << " jobs (" << options.module_paths.size() << " module"
            << (options.module_paths.size() == 1 ? "" : "s") << ")";
  if (shard.count > 1) std::cout << "; shard " << shard.text() << " holds " << shard_jobs.size();
  std::cout << "; nothing was run\n";
  return 0;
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
  std::vector<NamedFile> modules_given;
  for (const std::string& path : options.module_paths) modules_given.push_back({"--module", path});
  refuse_shared_files(modules_given, {{"--output", options.output_path}, {"--plot", options.plot_path}});
  const std::vector<BenchModule> modules = open_modules(options.module_paths);
  std::vector<BenchJob> grid =
      make_bench_jobs({options.seed_terms, options.variables, options.ratio_milli, modules.size()});
  stamp_grid(grid, grid_digest(grid, modules, options.fuel, options.time_limit_seconds));
  const BenchShard shard{options.shard_index, options.shard_count};
  const std::vector<BenchJob> shard_jobs = jobs_of_shard(grid, shard);
  if (options.check) {
    // A file that the bench would refuse to resume is refused here too.
    if (!options.output_path.empty()) resumable_lines(options.output_path, grid, shard);
    return report_check(grid, shard_jobs, shard, options);
  }
  // More shards than jobs (a job array larger than the grid) leaves some
  // shards empty; such a task has nothing to do, which is no failure.
  if (shard_jobs.empty())
    std::cerr << "satrun bench: shard " << shard.text() << " holds no job of this grid of " << grid.size() << "\n";
  BenchOutputs outputs;
  open_outputs(options, grid, shard, outputs);
  const std::vector<BenchJob> jobs = jobs_to_run(shard_jobs, outputs.earlier);
  if (!outputs.earlier.empty() && !options.quiet)
    std::cerr << "satrun bench: " << outputs.earlier.size() << " of the " << shard_jobs.size() << " runs are in "
              << options.output_path << " already; running the other " << jobs.size() << "\n";

  const BenchChildSettings settings{bench_child_command(), !options.exec_per_run, options.fuel,
                                    options.time_limit_seconds};
  watch_interrupts();
  BenchLineWriter lines(*outputs.lines, jobs.size(), outputs.reorderable ? LineOrder::finish : LineOrder::job);
  ProgressBar progress(jobs.size(), !options.quiet);
  progress.update(0);
  run_jobs(jobs, modules, settings, options.threads, options.side_by_side, lines, progress);
  // After an interruption the runs that completed behind a stopped one are
  // still waiting for their lines.
  lines.write_rest();
  if (lines.lost()) throw OutputError(outputs.lines_name + " could not be written; the bench stopped");
  if (outputs.file && !outputs.file->close())
    throw OutputError(outputs.lines_name + " could not be written; the bench stopped");
  if (outputs.reorderable) put_in_job_order(options.output_path);

  // The summary and the plot cover every run of the shard in the file, the
  // earlier ones too.
  std::vector<BenchRun> runs = std::move(outputs.earlier);
  for (BenchRun& run : lines.take_runs()) runs.push_back(std::move(run));
  sort_by_job(runs);
  const std::size_t failed =
      std::count_if(runs.begin(), runs.end(), [](const BenchRun& run) { return !run.completed; });
  if (!options.quiet) write_summary(*outputs.summary, runs, options.module_paths);
  if (outputs.plot) write_plot_file(*outputs.plot, runs);
  if (interrupt_signal() != 0) return report_interruption(runs.size(), shard_jobs.size());
  if (failed > 0) {
    std::cerr << "satrun bench: " << failed << " of " << runs.size() << " runs failed to report; their lines say why\n";
    return 1;
  }
  return 0;
}

}  // namespace host
