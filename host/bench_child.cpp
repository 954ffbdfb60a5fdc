/*
 * Builds the command line for one bench job, runs it as a child process and turns what the child
 * printed, or how it ended, into a BenchRun. The record is made first, because the process keys
 * drawn for it must also go into the command. A child that leaves no usable report still yields a
 * run, with the reason as its result; an interruption yields none.
 */
#include "host/bench_child.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "host/build_info.h"
#include "host/child_process.h"
#include "host/instance_source.h"
#include "host/process_keys.h"
#include "host/run_endings.h"

namespace host {
namespace {

// Splits on spaces alone, with no quoting, so a word cannot contain a space. Runs of spaces give
// no empty words, and the closing null ends the last word as a space would. An unset or blank
// variable gives an empty list.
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

// Trailing line ends and spaces are skipped before the line's start is sought, so "a\nb\n\n" gives
// "b" and blank text gives an empty string.
std::string last_line(const std::string& text) {
  std::size_t end = text.find_last_not_of("\n\r ");
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Exact in text: the child's limit is the one given.
std::string seconds_argument(double seconds) {
  // Seventeen significant digits bring a double back unchanged when parsed: 0.1 is passed as
  // 0.10000000000000001.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", seconds);
  return text;
}

std::vector<std::string> solve_command(const BenchJob& job, const BenchModule& module,
                                       const BenchChildSettings& settings, const std::string& process_keys) {
  std::vector<std::string> words = settings.command;
  words.insert(words.end(),
               {"solve", "--module", module.path, "--seed", job.seed_hex, "--variables", std::to_string(job.variables),
                "--ratio-milli", std::to_string(job.ratio_milli), "--report", "json", "--process-keys", process_keys});
  words.insert(words.end(), {"--fuel", settings.fuel ? std::to_string(*settings.fuel) : std::string("module")});
  if (settings.time_limit_seconds)
    words.insert(words.end(), {"--time-limit", seconds_argument(*settings.time_limit_seconds)});
  return words;
}

// Why a child left no report, from how it ended and its last message.
std::string missing_report_reason(const ChildResult& child) {
  if (!child.started) return child.start_error;
  std::string why;
  // Tested before the signal, since a child stopped at its limit may also have died by one, and
  // the limit is the cause worth telling.
  if (child.stopped_by == ChildStop::time_limit)
    why = "the run gave no report within its time limit and was stopped";
  else if (!child.exited)
    why = "the run died by signal " + signal_name(child.signal);
  else
    why = "the run ended with exit status " + std::to_string(child.exit_status);
  const std::string message = last_line(child.errors);
  if (!message.empty()) why += ": " + message;
  return why;
}

}  // namespace

std::vector<std::string> bench_child_command() {
  // Without a launcher each run execs /proc/self/exe, the very file this
  // process runs even if a rebuild replaces satrun during a long bench; a
  // launcher needs the path, since there /proc/self would be its own.
  std::vector<std::string> words = launcher_words();
  words.push_back(words.empty() ? "/proc/self/exe" : executable_path());
  return words;
}

BenchRun new_bench_run(const BenchJob& job, const BenchModule& module, const BenchChildSettings& settings) {
  BenchRun run;
  run.job = job;
  run.module = module.path;
  run.module_digest = module.digest;
  run.module_target = module.target;
  run.host_target = host_target();
  run.host_build = host_build();
  run.clauses = generated_clause_count(job.variables, job.ratio_milli);
  // Chosen here and recorded, so that every line can be replayed.
  run.process_keys = process_keys_hex(draw_process_keys());
  run.time_limit_seconds = settings.time_limit_seconds;
  return run;
}

void take_solve_result(const ChildResult& child, BenchRun& run) {
  run.exit_status = child.exited ? child.exit_status : -1;
  const std::string report_line = last_line(child.output);
  nlohmann::json report;
  // The false argument makes a malformed line give a discarded value instead of an exception. That
  // value is no object, so a line cut short ends in the branch below, like a missing report.
  if (child.exited && reported_exit_status(child.exit_status) && !report_line.empty() && report_line[0] == '{')
    report = nlohmann::json::parse(report_line, nullptr, false);
  if (!report.is_object()) {
    run.report.result = missing_report_reason(child);
    run.report.ending = ending_row(Ending::no_report).name;
    return;
  }
  // A field that is absent or of the wrong type throws here. The run is marked completed only
  // after the whole report was taken, so a half-read one does not count.
  try {
    take_child_report(report, run);
    run.completed = true;
  } catch (const nlohmann::json::exception& error) {
    run.report.result = std::string("the run's report is unreadable: ") + error.what();
  }
}

std::optional<BenchRun> run_bench_job(const BenchJob& job, const BenchModule& module,
                                      const BenchChildSettings& settings) {
  BenchRun run = new_bench_run(job, module, settings);
  ChildTask task;
  task.program = solve_command(job, module, settings, run.process_keys);
  ChildLimits limits;
  limits.capture_errors = true;
  // The child's own limit must strike first so that it can still report: with a limit of 10
  // seconds, the bench stops it at 15.
  if (settings.time_limit_seconds) limits.time_limit_seconds = *settings.time_limit_seconds + report_margin_seconds;
  const ChildResult child = run_child(task, limits);
  // Must come before the result is taken, or an interrupted run would be recorded as one that gave
  // no report.
  if (child.stopped_by == ChildStop::interrupt) return std::nullopt;
  take_solve_result(child, run);
  return run;
}

}  // namespace host
