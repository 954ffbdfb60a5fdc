// `satrun bench`: every combination of seeds, difficulties and modules, each
// run in a child process of its own.
//
// Why child processes: the module's counters are process-wide, so two calls
// running at once in one process would mix their fuel and memory figures;
// and a run that overdraws its budget ends its whole process with status 87.
// Each job therefore runs as `satrun solve ... --report json` in a fresh
// process (posix_spawn of this executable), whose JSON report it reads from a
// pipe. T worker threads keep T children running at once. The result of a
// job is exactly what `satrun solve` with the same arguments prints.
//
// SATRUN_BENCH_LAUNCHER, when set, is a command prefix (words separated by
// spaces, the first looked up in PATH) that every child runs under: an
// emulator for a foreign-architecture build, or `taskset -c 2` to pin runs.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "host/bench_plot.h"
#include "host/bench_run.h"
#include "host/bench_summary.h"
#include "host/build_info.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/instance_source.h"
#include "host/module_session.h"
#include "host/output_error.h"
#include "host/seed_text.h"

extern char** environ;

namespace host {
namespace {

// The generator accepts these variable counts (below 2^32).
constexpr uint64_t largest_variable_count = (uint64_t{1} << 31) - 2;

struct ModuleFacts {
  std::string path;
  std::string digest;
  std::string target;
};

struct ChildOutput {
  int exit_status = -1;
  int signal = 0;
  std::string out;
  std::string err;  // the last few KiB
};

std::vector<std::string> launcher_words() {
  std::vector<std::string> words;
  const char* launcher = std::getenv("SATRUN_BENCH_LAUNCHER");
  if (launcher == nullptr) return words;
  std::string word;
  for (const char* c = launcher;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*c == '\0') return words;
    } else {
      word.push_back(*c);
    }
  }
}

// Runs `program` with `arguments`, collecting both output streams.
ChildOutput run_child(const std::string& program, const std::vector<std::string>& arguments) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> words = launcher_words();
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ChildOutput output;
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    output.err = "cannot start " + std::string(argv[0]) + ": " + std::strerror(spawned);
    return output;
  }
  constexpr std::size_t kept_err = 4096;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_streams = 2;
  char buffer[1 << 16];
  while (open_streams > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      const ssize_t got = read(fd.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(fd.fd);
        fd.fd = -1;
        --open_streams;
        continue;
      }
      std::string& target = &fd == &fds[0] ? output.out : output.err;
      target.append(buffer, static_cast<std::size_t>(got));
      if (&fd == &fds[1] && output.err.size() > 2 * kept_err)
        output.err.erase(0, output.err.size() - kept_err);
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) output.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) output.signal = WTERMSIG(status);
  return output;
}

std::string last_line(const std::string& text) {
  std::size_t end = text.find_last_not_of("\n\r ");
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

BenchRun run_job(const BenchJob& job, const ModuleFacts& module, const std::optional<int64_t>& fuel,
                 const std::string& program) {
  BenchRun run;
  run.job = job;
  run.module = module.path;
  run.module_digest = module.digest;
  run.module_target = module.target;
  run.host_target = host_target();
  run.host_build = host_build();
  run.clauses = generated_clause_count(job.variables, job.ratio_milli);
  std::vector<std::string> arguments = {"solve",         "--module",
                                        module.path,     "--seed",
                                        job.seed_hex,    "--variables",
                                        std::to_string(job.variables), "--ratio-milli",
                                        std::to_string(job.ratio_milli), "--report", "json"};
  arguments.push_back("--fuel");
  arguments.push_back(fuel ? std::to_string(*fuel) : std::string("module"));
  const ChildOutput child = run_child(program, arguments);
  run.exit_status = child.signal ? -1 : child.exit_status;
  const bool reported_status = child.signal == 0 &&
                               (child.exit_status == 0 || child.exit_status == 1 || child.exit_status == 87);
  const std::string report_line = last_line(child.out);
  nlohmann::json report;
  if (reported_status && !report_line.empty() && report_line[0] == '{')
    report = nlohmann::json::parse(report_line, nullptr, false);
  if (!report.is_object()) {
    if (child.signal == 0 && child.exit_status < 0) {
      run.report.result = child.err;
      return run;
    }
    std::string why = child.signal ? "the run died by signal " + std::to_string(child.signal)
                                   : "the run ended with exit status " + std::to_string(child.exit_status);
    const std::string message = last_line(child.err);
    if (!message.empty()) why += ": " + message;
    run.report.result = why;
    return run;
  }
  try {
    take_child_report(report, run);
    run.completed = true;
  } catch (const nlohmann::json::exception& error) {
    run.report.result = std::string("the run's report is unreadable: ") + error.what();
  }
  return run;
}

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

}  // namespace

int run_bench(const BenchOptions& options) {
  std::vector<ModuleFacts> modules;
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

  // Without a launcher each run execs /proc/self/exe, the very file this
  // process runs even if a rebuild replaces satrun during a long bench; a
  // launcher needs the path, since there /proc/self would be its own.
  const std::string program = launcher_words().empty() ? "/proc/self/exe" : executable_path();
  std::vector<std::optional<BenchRun>> results(jobs.size());
  std::atomic<std::size_t> next_job{0};
  // Set when a line could not be written: the runs after it would be lost
  // too, so no new run starts.
  std::atomic<bool> lines_lost{false};
  std::mutex mutex;
  std::size_t next_to_write = 0, done = 0;
  ProgressBar progress(jobs.size(), !options.quiet);
  progress.update(0);

  // Lines come out in job order whatever order the runs finish in, so two
  // benches over the same grid write their lines in the same order.
  auto worker = [&] {
    for (std::size_t i; !lines_lost && (i = next_job.fetch_add(1)) < jobs.size();) {
      BenchRun run;
      try {
        run = run_job(jobs[i], modules[jobs[i].module_index], options.fuel, program);
      } catch (const std::exception& error) {
        run.job = jobs[i];
        run.module = modules[jobs[i].module_index].path;
        run.report.result = std::string("the run could not be started: ") + error.what();
      }
      std::lock_guard<std::mutex> lock(mutex);
      results[i] = std::move(run);
      for (; next_to_write < jobs.size() && results[next_to_write]; ++next_to_write)
        lines << bench_run_json(*results[next_to_write]).dump() << '\n';
      lines.flush();
      if (!lines) lines_lost = true;
      progress.update(++done);
    }
  };
  const unsigned threads = std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(jobs.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();

  if (lines_lost)
    throw OutputError((options.output_path.empty() ? std::string("standard output") : options.output_path) +
                      " could not be written; the bench stopped");
  std::vector<BenchRun> runs;
  std::size_t failed = 0;
  for (auto& result : results) {
    failed += !result->completed;
    runs.push_back(std::move(*result));
  }
  if (!options.quiet) write_summary(summary_out, runs, options.module_paths);
  if (!options.plot_path.empty()) write_plot_file(options.plot_path, runs);
  if (failed > 0) {
    std::cerr << "satrun bench: " << failed << " of " << runs.size()
              << " runs failed to report; their lines say why\n";
    return 1;
  }
  return 0;
}

}  // namespace host
