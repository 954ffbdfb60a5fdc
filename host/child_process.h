// Running one piece of work in a child process: spawned as a program or
// forked as a function, its standard output (and optionally its standard
// error) captured, a result channel for the forked form, a time limit, and
// SIGINT or SIGTERM to this process turned into an orderly stop of the child.
//
// Why a child at all: a module's counters are process-wide and a module that
// overdraws its budget ends its whole process with status 87; in a child the
// caller survives both and still learns what happened. The child runs in a
// process group of its own, so a terminal's Ctrl-C reaches only the caller,
// which stops the child itself (SIGTERM, then SIGKILL after a grace period)
// and can still report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// What the child runs. The program form (the first word looked up in PATH,
// then fork and exec with nothing but safe calls between) is safe in a
// process with threads; the function form forks this process and runs the
// function there, so use it only while the caller runs a single thread. The
// function gets the write end of the result channel and returns the child's
// exit status. Either child ends with the thread that started it.
struct ChildTask {
  std::vector<std::string> program;
  std::function<int(int result_fd)> function;
  std::string input_path;  // read as standard input; /dev/null when empty
};

struct ChildLimits {
  std::optional<double> time_limit_seconds;  // from the start of the child
  double grace_seconds = 0.5;                // between SIGTERM and SIGKILL
  bool capture_errors = false;               // else standard error is shared
  std::size_t error_tail_bytes = 4096;       // the most of standard error kept
  std::size_t output_tail_bytes = 0;         // the most of standard output kept (its end); 0: all
};

enum class ChildStop { none, time_limit, interrupt };

struct ChildResult {
  bool started = false;
  std::string start_error;  // why the child could not start
  bool exited = false;      // it ended through exit; else by a signal
  int exit_status = -1;
  int signal = 0;  // the signal that ended it
  ChildStop stopped_by = ChildStop::none;
  double seconds = 0;  // from the start to the end of the child
  int64_t peak_resident_bytes = 0;
  double processor_seconds = 0;  // user and system time of the child
  std::string output;            // all of its standard output
  std::string errors;            // the end of its standard error, when captured
  std::string results;           // all it wrote on the result channel
};

// Runs the task to its end, or until the time limit or an interruption
// (see watch_interrupts) stops it. Returns once the child is reaped.
ChildResult run_child(const ChildTask& task, const ChildLimits& limits = {});

// A program kept running to talk with (a bench's run worker): its standard
// input and output are one end of a socket pair, whose other end the caller
// holds (written with MSG_NOSIGNAL, so a child that died is an error, not a
// SIGPIPE), and its standard error a pipe. Like every child it runs in a
// process group of its own and ends with the thread that started it.
// `added_environment` holds NAME=VALUE words put after this process's own
// (the later of two wins). 0, or the errno that kept it from starting; the
// caller reaps it.
struct TalkingChild {
  int pid = -1;
  int socket = -1;
  int errors = -1;
};
int start_talking_program(const std::vector<std::string>& words, TalkingChild& child,
                          const std::vector<std::string>& added_environment = {});

// The read end of a pipe that turns readable at the first SIGINT or SIGTERM
// after watch_interrupts (and stays so), for a caller that polls on its own;
// -1 before watch_interrupts.
int interrupt_wake_fd();

// From now on SIGINT and SIGTERM to this process are recorded instead of
// ending it: a running run_child stops its child and returns, and the caller
// asks interrupt_signal() what arrived. Idempotent.
void watch_interrupts();
// The first SIGINT or SIGTERM received since watch_interrupts, or 0.
int interrupt_signal();

// The conventional exit status of a process ended by `signal` (128 + it).
int status_for_signal(int signal);
// "SIGSEGV" for SIGSEGV, or "signal N" for one without a name here.
std::string signal_name(int signal);

// Writes all of `bytes` to `fd`, retrying short writes; false on an error.
bool write_all(int fd, const void* bytes, std::size_t size);

}  // namespace host
