#include "host/bench_worker.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/run_worker.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// How long a worker told to stop (its input closed, or SIGTERM passed on)
// may take before it is killed: its run's own grace, and some to spare.
constexpr auto stop_grace = std::chrono::seconds(3);
constexpr std::size_t error_tail_bytes = 4096;

Clock::duration seconds(double value) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

int milliseconds_until(std::optional<Clock::time_point> when, Clock::time_point now) {
  if (!when) return -1;
  if (*when <= now) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*when - now).count());
}

int sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Appends what `fd` has; false at its end or an error.
bool read_into(int fd, std::string& target) {
  char buffer[1 << 16];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  target.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

void BenchWorker::start() {
  if (child_.pid > 0) return;
  std::vector<std::string> words = command_;
  words.push_back("run-worker");
  pending_.clear();
  // Every symbol bound once in the worker rather than lazily in each run
  // it forks: the forks start from what the worker did, and it does the
  // binding for all of them (at 50 variables a fifth of a run's time).
  std::vector<std::string> environment;
  if (bind_now_) environment.push_back("LD_BIND_NOW=1");
  if (const int error = start_talking_program(words, child_, environment); error != 0)
    throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(error));
}

bool BenchWorker::send(const std::string& line) {
  for (std::size_t at = 0; at < line.size();) {
    const ssize_t sent = ::send(child_.socket, line.data() + at, line.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

bool BenchWorker::read_errors() {
  const bool more = read_into(child_.errors, errors_);
  if (errors_.size() > 2 * error_tail_bytes) errors_.erase(0, errors_.size() - error_tail_bytes);
  if (!more) {
    close(child_.errors);
    child_.errors = -1;
  }
  return more;
}

void BenchWorker::reap(ChildResult& result) {
  if (child_.socket >= 0) close(child_.socket);
  if (child_.errors >= 0) close(child_.errors);
  child_.socket = child_.errors = -1;
  if (child_.pid <= 0) return;
  // A worker whose input is closed ends on its own; one that does not is
  // killed once its grace is over.
  const Clock::time_point kill_at = Clock::now() + stop_grace;
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(child_.pid, &status, WNOHANG)) == 0 && Clock::now() < kill_at)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (reaped == 0) {
    kill(-child_.pid, SIGKILL);
    while (waitpid(child_.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Anything left in its group goes too.
  kill(-child_.pid, SIGKILL);
  child_.pid = -1;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

void BenchWorker::stop() {
  ChildResult ignored;
  reap(ignored);
}

ChildResult BenchWorker::wait_for_reply(std::optional<double> deadline_seconds) {
  ChildResult result;
  result.started = true;
  errors_.clear();
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> deadline, kill_at;
  if (deadline_seconds) deadline = start + seconds(*deadline_seconds);
  for (;;) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      const nlohmann::json json = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      try {
        const WorkerReply reply = reply_from_json(json);
        result.exited = true;
        result.exit_status = reply.status;
        result.output = reply.output;
        result.errors = reply.errors;
      } catch (const nlohmann::json::exception&) {
        reap(result);
        result.errors = "the run worker's reply is unreadable";
      }
      if (kill_at) result.stopped_by = ChildStop::interrupt;
      return result;
    }
    const Clock::time_point now = Clock::now();
    if (!kill_at && interrupt_signal() != 0) {
      // The worker stops its run and replies; one that does not is killed.
      kill(child_.pid, SIGTERM);
      kill_at = now + stop_grace;
    }
    if ((kill_at && now >= *kill_at) || (!kill_at && deadline && now >= *deadline)) {
      kill(-child_.pid, SIGKILL);
      result.stopped_by = kill_at ? ChildStop::interrupt : ChildStop::time_limit;
      reap(result);
      return result;
    }
    std::vector<pollfd> fds = {{child_.socket, POLLIN, 0}};
    if (child_.errors >= 0) fds.push_back({child_.errors, POLLIN, 0});
    if (!kill_at && interrupt_wake_fd() >= 0) fds.push_back({interrupt_wake_fd(), POLLIN, 0});
    const int timeout = sooner(milliseconds_until(kill_at, now), kill_at ? -1 : milliseconds_until(deadline, now));
    if (poll(fds.data(), fds.size(), timeout) <= 0) continue;
    if (fds[0].revents != 0 && !read_into(child_.socket, pending_)) {
      // The worker ended without a reply; what it said last says why.
      while (child_.errors >= 0 && read_errors()) {
      }
      reap(result);
      result.errors = errors_;
      if (kill_at) result.stopped_by = ChildStop::interrupt;
      return result;
    }
    if (fds.size() > 1 && fds[1].fd == child_.errors && fds[1].revents != 0) read_errors();
  }
}

std::optional<BenchRun> BenchWorker::run(const BenchJob& job, const BenchModule& module,
                                         const BenchChildSettings& settings) {
  if (exec_per_run_) return run_bench_job(job, module, settings);
  BenchRun run = new_bench_run(job, module, settings);
  const WorkerRequest request{module.path,     job.seed_hex,  job.variables,
                              job.ratio_milli, settings.fuel, settings.time_limit_seconds,
                              run.process_keys};
  const std::string line = request_json(request).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // A worker that ended since its last run is started again.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    try {
      start();
    } catch (const std::runtime_error& error) {
      ChildResult unstarted;
      unstarted.start_error = error.what();
      take_solve_result(unstarted, run);
      return run;
    }
    sent = send(line);
    if (!sent) stop();
  }
  if (!sent) {
    run.report.result = "the run worker takes no requests";
    return run;
  }
  std::optional<double> deadline;
  if (settings.time_limit_seconds) deadline = *settings.time_limit_seconds + report_margin_seconds;
  const ChildResult child = wait_for_reply(deadline);
  if (child.stopped_by == ChildStop::interrupt) return std::nullopt;
  // A worker that could not even be exec'd (status 70 before its first
  // reply): under an emulator started from outside, exec'ing this program
  // from inside fails with LD_BIND_NOW set, so the worker is started again
  // without it; should that fail too, this thread runs a process per run.
  if (!replied_ && child.exited && child.exit_status == 70) {
    if (!bind_now_) exec_per_run_ = true;
    bind_now_ = false;
    return this->run(job, module, settings);
  }
  replied_ = true;
  take_solve_result(child, run);
  return run;
}

}  // namespace host
