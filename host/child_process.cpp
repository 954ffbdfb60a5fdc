#include "host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// The interruption flag and a self-pipe that the handler writes one byte
// into and nobody ever drains: every thread waiting on a child polls its read
// end, so all of them wake, however many there are.
std::atomic<int> received_signal{0};
int wake_pipe[2] = {-1, -1};
// SIGINT and SIGTERM as this process found them: ignored by its starter.
bool inherited_ignored[2] = {false, false};

void record_interrupt(int signal) {
  const int saved_errno = errno;
  int none = 0;
  received_signal.compare_exchange_strong(none, signal);
  [[maybe_unused]] const ssize_t ignored = write(wake_pipe[1], "!", 1);
  errno = saved_errno;
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error(errno_text("pipe"));
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }
  // Hands the read end over to a new owner.
  int take_read() {
    const int fd = ends_[0];
    ends_[0] = -1;
    return fd;
  }

 private:
  void close_end(int which) {
    if (ends_[which] >= 0) close(ends_[which]);
    ends_[which] = -1;
  }
  int ends_[2] = {-1, -1};
};

// What the child's descriptors 1 and 2 become.
struct ChildStreams {
  const char* input_path;
  int output;
  int errors;      // -1 to share the caller's
  int input = -1;  // read instead of input_path when set
};

// The file to run for `name`, looked up in PATH unless it names a path;
// 0 and `found` when there is one, else the reason. Done before the fork,
// where looking is safe, and so that the reason reaches the caller (a
// failed exec in the child could only show as its exit status).
int find_program(const std::string& name, std::string& found) {
  if (name.empty()) return ENOENT;
  if (name.find('/') != std::string::npos) {
    found = name;
    return access(name.c_str(), X_OK) == 0 ? 0 : errno;
  }
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  int reason = ENOENT;
  for (std::size_t start = 0; start <= directories.size();) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const std::string directory = end == start ? "." : directories.substr(start, end - start);
    found = directory + "/" + name;
    if (access(found.c_str(), X_OK) == 0) return 0;
    if (errno == EACCES) reason = EACCES;
    start = end + 1;
  }
  return reason;
}

[[noreturn]] void fail_in_child(const char* message) {
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
  _exit(70);
}

// The first steps of every child, right after the fork, with only
// async-signal-safe calls (the caller may run other threads): a process
// group of its own; ended with the thread that started it, so that a caller
// killed outright leaves no run behind; SIGINT, SIGTERM and SIGPIPE at
// their default actions (SIGINT kept ignored when it was inherited so)
// and nothing blocked; the caller's wake pipe
// closed, so that the child's signals stay its own; its standard streams.
void enter_child(const ChildStreams& streams, pid_t caller) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != caller) _exit(70);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaction(signal, &action, nullptr);
  // SIGTERM stays the caller's way to stop the child; an ignored SIGINT
  // stays ignored.
  if (inherited_ignored[0]) {
    action.sa_handler = SIG_IGN;
    sigaction(SIGINT, &action, nullptr);
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  if (wake_pipe[0] >= 0) close(wake_pipe[0]);
  if (wake_pipe[1] >= 0) close(wake_pipe[1]);
  if (streams.input >= 0) {
    dup2(streams.input, STDIN_FILENO);
  } else {
    const int input = open(streams.input_path, O_RDONLY);
    if (input < 0) fail_in_child("child: cannot read its input file\n");
    dup2(input, STDIN_FILENO);
    close(input);
  }
  dup2(streams.output, STDOUT_FILENO);
  if (streams.errors >= 0) dup2(streams.errors, STDERR_FILENO);
}

// Forks and execs `words`; everything the child needs is made before the
// fork, since a child of a process with threads may only make safe calls.
int spawn_program(const std::vector<std::string>& words, const ChildStreams& streams, pid_t& pid,
                  const std::vector<std::string>& added_environment = {}) {
  if (words.empty()) return EINVAL;
  std::string program;
  if (const int reason = find_program(words[0], program); reason != 0) return reason;
  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> added = added_environment;
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (std::string& variable : added) environment.push_back(variable.data());
  environment.push_back(nullptr);
  const pid_t caller = getpid();
  pid = fork();
  if (pid < 0) return errno;
  if (pid == 0) {
    enter_child(streams, caller);
    execve(program.c_str(), argv.data(), environment.data());
    fail_in_child("child: exec failed\n");
  }
  return 0;
}

// In the forked child: the function, then the exit with its status.
[[noreturn]] void run_forked(const std::function<int(int)>& function, const ChildStreams& streams, int result_fd,
                             pid_t caller) {
  enter_child(streams, caller);
  int status = 70;
  try {
    status = function(result_fd);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "child: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "child: unknown exception\n");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

int milliseconds_until(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

// Watches one started child to its end; owns the read ends it is given.
class ChildWatch {
 public:
  ChildWatch(pid_t pid, const ChildLimits& limits, Clock::time_point start)
      : pid_(pid), pid_fd_(open_pid_fd(pid)), start_(start) {
    grace_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.grace_seconds));
    if (limits.time_limit_seconds)
      deadline_ = start + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(*limits.time_limit_seconds));
  }

  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;
  ~ChildWatch() {
    for (const Stream& stream : streams_)
      if (stream.fd >= 0) close(stream.fd);
    if (pid_fd_ >= 0) close(pid_fd_);
  }

  // `tail`: the most of the stream kept, its end; 0 keeps it all.
  void add_stream(int fd, std::string* target, std::size_t tail = 0) { streams_.push_back({fd, target, tail}); }

  void run(ChildResult& result) {
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (!stopping_ && deadline_ && now >= *deadline_) stop(ChildStop::time_limit, result);
      if (!stopping_ && interrupt_signal() != 0) stop(ChildStop::interrupt, result);
      if (stopping_ && !killed_ && now >= kill_at_) {
        kill(-pid_, SIGKILL);
        killed_ = true;
      }
      if (child_ended()) break;
      wait_for_events(now);
    }
    // Anything left in its group goes with it; the unreaped child keeps the
    // group's number from being given to another process meanwhile.
    kill(-pid_, SIGKILL);
    reap(result);
    drain_streams();
  }

 private:
  struct Stream {
    int fd;
    std::string* target;
    std::size_t tail;
  };

  std::size_t open_streams() const {
    std::size_t open = 0;
    for (const Stream& stream : streams_) open += stream.fd >= 0;
    return open;
  }

  void stop(ChildStop why, ChildResult& result) {
    result.stopped_by = why;
    stopping_ = true;
    kill(-pid_, SIGTERM);
    kill_at_ = Clock::now() + grace_;
  }

  // A descriptor that becomes readable when the child ends, where the
  // kernel (or an emulator) offers one; -1 otherwise.
  static int open_pid_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
  }

  // Sleeps until output arrives, a stream closes, the child ends, an
  // interruption, or the next deadline.
  void wait_for_events(Clock::time_point now) {
    std::vector<pollfd> fds;
    for (const Stream& stream : streams_)
      if (stream.fd >= 0) fds.push_back({stream.fd, POLLIN, 0});
    if (wake_pipe[0] >= 0 && !stopping_) fds.push_back({wake_pipe[0], POLLIN, 0});
    int timeout = -1;
    if (pid_fd_ >= 0) {
      fds.push_back({pid_fd_, POLLIN, 0});
    } else {
      // Without a descriptor for the child's end it is looked at every so
      // often: a stream can stay open after the child ended (held by a
      // descendant), and the end follows the streams' close only shortly.
      timeout = open_streams() == 0 || stopping_ ? 2 : 100;
    }
    const auto sooner = [&timeout](int milliseconds) {
      timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
    };
    if (!stopping_ && deadline_) sooner(milliseconds_until(*deadline_, now));
    if (stopping_ && !killed_) sooner(milliseconds_until(kill_at_, now));
    if (poll(fds.data(), fds.size(), timeout) <= 0) return;
    for (const pollfd& fd : fds)
      for (Stream& stream : streams_)
        if (fd.revents != 0 && stream.fd == fd.fd) read_stream(stream);
  }

  // Reads what is there; false when nothing was (the stream is then closed
  // at its end or an error, left open when it would block).
  bool read_stream(Stream& stream) {
    char buffer[1 << 16];
    const ssize_t got = read(stream.fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (got <= 0) {
      close(stream.fd);
      stream.fd = -1;
      return false;
    }
    stream.target->append(buffer, static_cast<std::size_t>(got));
    // Trimmed in steps, so that a chatty child costs linear time.
    if (stream.tail != 0 && stream.target->size() / 2 > stream.tail)
      stream.target->erase(0, stream.target->size() - stream.tail);
    return true;
  }

  // What a reaped child had written and not yet been read, without waiting
  // for a descendant that may hold a stream open.
  void drain_streams() {
    for (Stream& stream : streams_) {
      if (stream.fd < 0) continue;
      fcntl(stream.fd, F_SETFL, fcntl(stream.fd, F_GETFL) | O_NONBLOCK);
      while (stream.fd >= 0 && read_stream(stream)) {
      }
      if (stream.fd >= 0) close(stream.fd);
      stream.fd = -1;
    }
  }

  bool child_ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }

  void reap(ChildResult& result) {
    result.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux gives the peak resident set in KiB.
    result.peak_resident_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
    result.processor_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (WIFEXITED(status)) {
      result.exited = true;
      result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }

  pid_t pid_;
  int pid_fd_;
  Clock::time_point start_;
  Clock::duration grace_{};
  std::optional<Clock::time_point> deadline_;
  Clock::time_point kill_at_{};
  bool stopping_ = false;
  bool killed_ = false;
  std::vector<Stream> streams_;
};

}  // namespace

ChildResult run_child(const ChildTask& task, const ChildLimits& limits) {
  ChildResult result;
  Pipe output, errors, results;
  const ChildStreams streams{task.input_path.empty() ? "/dev/null" : task.input_path.c_str(), output.write_end(),
                             limits.capture_errors ? errors.write_end() : -1, -1};
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (task.function) {
    std::fflush(nullptr);
    const pid_t caller = getpid();
    pid = fork();
    if (pid < 0) {
      result.start_error = errno_text("fork");
      return result;
    }
    if (pid == 0) {
      output.close_read();
      errors.close_read();
      results.close_read();
      run_forked(task.function, streams, results.write_end(), caller);
    }
  } else {
    const int error = spawn_program(task.program, streams, pid);
    if (error != 0) {
      result.start_error = "cannot start " + (task.program.empty() ? std::string("(nothing)") : task.program[0]) +
                           ": " + std::strerror(error);
      return result;
    }
  }
  // Set here too, so that a stop sent before the child ran reaches it.
  setpgid(pid, pid);
  result.started = true;
  output.close_write();
  errors.close_write();
  results.close_write();

  ChildWatch watch(pid, limits, start);
  watch.add_stream(output.take_read(), &result.output, limits.output_tail_bytes);
  if (limits.capture_errors) watch.add_stream(errors.take_read(), &result.errors, limits.error_tail_bytes);
  if (task.function) watch.add_stream(results.take_read(), &result.results);
  watch.run(result);
  if (limits.capture_errors && result.errors.size() > limits.error_tail_bytes)
    result.errors.erase(0, result.errors.size() - limits.error_tail_bytes);
  if (limits.output_tail_bytes != 0 && result.output.size() > limits.output_tail_bytes)
    result.output.erase(0, result.output.size() - limits.output_tail_bytes);
  return result;
}

int start_talking_program(const std::vector<std::string>& words, TalkingChild& child,
                          const std::vector<std::string>& added_environment) {
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return errno;
  Pipe errors;
  const ChildStreams streams{nullptr, ends[1], errors.write_end(), ends[1]};
  pid_t pid = -1;
  const int error = spawn_program(words, streams, pid, added_environment);
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    return error;
  }
  setpgid(pid, pid);
  child.pid = pid;
  child.socket = ends[0];
  errors.close_write();
  child.errors = errors.take_read();
  return 0;
}

int interrupt_wake_fd() { return wake_pipe[0]; }

void watch_interrupts() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(errno_text("pipe"));
    struct sigaction action {};
    action.sa_handler = record_interrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // A signal this process was started with ignored (a shell's background
    // job has SIGINT ignored) stays ignored, here and in its children.
    for (int signal : {SIGINT, SIGTERM}) {
      struct sigaction inherited {};
      sigaction(signal, nullptr, &inherited);
      if (inherited.sa_handler == SIG_IGN)
        inherited_ignored[signal == SIGINT ? 0 : 1] = true;
      else
        sigaction(signal, &action, nullptr);
    }
  });
}

int interrupt_signal() { return received_signal.load(); }

int status_for_signal(int signal) { return 128 + signal; }

std::string signal_name(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

bool write_all(int fd, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t wrote = write(fd, at, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace host
