// `satrun replay FILE`: every run of a JSON report or a file of bench lines
// made again, each as `satrun solve` in a fresh process given the recorded
// keys, module, challenge, budget and hyperparameters, by T worker threads;
// per run "identical" or the first figure that differs, in file order, a
// progress line on a terminal, then the count. A run that cannot be made
// again (its module or input is not the recorded one, it has no keys, it
// was stopped from outside) is said with the reason instead.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "host/bench_child.h"
#include "host/child_process.h"
#include "host/commands.h"
#include "host/output_error.h"
#include "host/progress_bar.h"
#include "host/replay_runs.h"

namespace host {
namespace {

enum class Verdict { identical, differs, refused, interrupted };

struct ReplayOutcome {
  Verdict verdict = Verdict::refused;
  std::string text;  // after "WHERE: "
};

// The statuses with which `satrun solve` has written its report.
bool reported_status(int status) {
  for (int reported : {0, 1, 3, 4, 87})
    if (status == reported) return true;
  return false;
}

std::string last_line(const std::string& text) {
  const std::size_t end = text.find_last_not_of("\n\r ");
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  return text.substr(from, end - from + 1);
}

ReplayOutcome replay_one(const RecordedRun& run, const std::vector<std::string>& command) {
  if (const auto refusal = replay_refusal(run)) return {Verdict::refused, "cannot be replayed: " + *refusal};
  ChildTask task;
  task.program = command;
  for (const std::string& word : replay_solve_arguments(run)) task.program.push_back(word);
  ChildLimits limits;
  limits.capture_errors = true;
  const ChildResult child = run_child(task, limits);
  if (child.stopped_by == ChildStop::interrupt) return {Verdict::interrupted, "interrupted"};
  const nlohmann::json report = child.exited && reported_status(child.exit_status)
                                    ? nlohmann::json::parse(last_line(child.output), nullptr, false)
                                    : nlohmann::json();
  if (!report.is_object()) {
    const std::string why = !child.started ? child.start_error
                            : child.exited ? "it ended with exit status " + std::to_string(child.exit_status)
                                           : "it died by signal " + signal_name(child.signal);
    const std::string message = last_line(child.errors);
    return {Verdict::refused,
            "cannot be replayed: the replay gave no report: " + why + (message.empty() ? "" : ": " + message)};
  }
  try {
    if (const auto difference = first_difference(run, report)) return {Verdict::differs, "differs: " + *difference};
  } catch (const std::exception& error) {
    return {Verdict::refused, std::string("cannot be replayed: the replay's report is unreadable: ") + error.what()};
  }
  return {Verdict::identical, "identical"};
}

// Prints each run's outcome in file order as soon as every run before it is
// done, whatever order the workers finish in.
class OrderedOutcomes {
 public:
  OrderedOutcomes(const std::vector<RecordedRun>& runs, ProgressBar& progress)
      : runs_(runs), outcomes_(runs.size()), progress_(progress) {}

  // The progress line is erased before run lines are printed under it, and
  // drawn again after them.
  void finish(std::size_t index, ReplayOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    ++done_;
    for (bool erased = false; next_ < outcomes_.size() && outcomes_[next_]; ++next_) {
      if (outcomes_[next_]->verdict == Verdict::interrupted) continue;
      if (!erased && progress_on_terminal_) std::fputs("\r\033[K", stderr);
      erased = true;
      std::cout << runs_[next_].where << ": " << outcomes_[next_]->text << '\n' << std::flush;
    }
    progress_.update(done_);
  }

  std::size_t count(Verdict verdict) const {
    return static_cast<std::size_t>(std::count_if(outcomes_.begin(), outcomes_.end(), [&](const auto& outcome) {
      return outcome && outcome->verdict == verdict;
    }));
  }

 private:
  const std::vector<RecordedRun>& runs_;
  std::vector<std::optional<ReplayOutcome>> outcomes_;
  ProgressBar& progress_;
  std::mutex mutex_;
  const bool progress_on_terminal_ = isatty(STDERR_FILENO) != 0;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
};

void replay_all(const std::vector<RecordedRun>& runs, unsigned threads, OrderedOutcomes& outcomes) {
  const std::vector<std::string> command = bench_child_command();
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; interrupt_signal() == 0 && (i = next.fetch_add(1)) < runs.size();)
      outcomes.finish(i, replay_one(runs[i], command));
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(runs.size(), 1))));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace

int run_replay(const ReplayOptions& options) {
  const std::vector<RecordedRun> runs = read_recorded_runs(options.path, options.job);
  watch_interrupts();
  ProgressBar progress(runs.size(), true);
  progress.update(0);
  OrderedOutcomes outcomes(runs, progress);
  replay_all(runs, options.threads, outcomes);
  const std::size_t identical = outcomes.count(Verdict::identical), differ = outcomes.count(Verdict::differs),
                    refused = outcomes.count(Verdict::refused);
  std::cout << runs.size() << (runs.size() == 1 ? " run: " : " runs: ") << identical << " identical, " << differ
            << (differ == 1 ? " differs, " : " differ, ") << refused << " cannot be replayed\n";
  std::cout.flush();
  if (!std::cout) throw OutputError("standard output could not be written");
  if (const int signal = interrupt_signal()) {
    std::cerr << "satrun replay: interrupted by " << signal_name(signal) << " after " << identical + differ + refused
              << " of " << runs.size() << " runs\n";
    return status_for_signal(signal);
  }
  if (differ > 0) return 1;
  return refused > 0 ? 2 : 0;
}

}  // namespace host
