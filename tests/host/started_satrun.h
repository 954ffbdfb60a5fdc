// satrun started by fork and exec with standard streams the test holds, for
// tests that need the process while it runs: to fill its output pipe, to
// signal it, to start it with SIGINT ignored or under a memory limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/host/satrun_process.h"

namespace satrun_test {

struct StartOptions {
  bool ignore_interrupt = false;  // as a shell starts a background job
  rlim_t address_space = 0;       // ulimit -v, in bytes; 0: none
};

class Started {
 public:
  Started(const std::vector<std::string>& arguments, int input, int output, int errors, StartOptions options,
          const std::vector<std::string>& environment = {}) {
    std::vector<std::string> words = {"env"};
    words.insert(words.end(), environment.begin(), environment.end());
    if (*SATRUN_LAUNCHER) {
      words.push_back(std::string("SATRUN_BENCH_LAUNCHER=") + SATRUN_LAUNCHER);
      for (const std::string& word : satrun_test::words_of(SATRUN_LAUNCHER)) words.push_back(word);
    }
    words.push_back(SATRUN_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (options.ignore_interrupt) signal(SIGINT, SIG_IGN);
      if (options.address_space != 0) {
        const rlimit limit{options.address_space, options.address_space};
        setrlimit(RLIMIT_AS, &limit);
      }
      dup2(input, STDIN_FILENO);
      dup2(output, STDOUT_FILENO);
      dup2(errors, STDERR_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Started() {
    if (pid_ > 0 && status_ == unknown) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  // Past the fork and `env`: satrun itself (or its emulator) running.
  bool running_satrun() const {
    std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "satrun" || name.rfind("qemu", 0) == 0;
  }
  // Whether it has ended; its exit status (or 128 + its signal) then.
  bool ended() {
    if (status_ != unknown) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  int status() const { return status_; }

 private:
  static constexpr int unknown = -1000;
  pid_t pid_ = -1;
  int status_ = unknown;
};

struct PipeEnds {
  PipeEnds() { EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0); }
  ~PipeEnds() {
    for (int& end : ends)
      if (end >= 0) close(end);
  }
  void close_end(int which) {
    close(ends[which]);
    ends[which] = -1;
  }
  // What the pipe holds at most (less than the usual 64 KiB on a machine
  // whose users hold many pipes).
  int capacity() const { return fcntl(ends[0], F_GETPIPE_SZ); }
  int waiting_bytes() const {
    int bytes = 0;
    ioctl(ends[0], FIONREAD, &bytes);
    return bytes;
  }
  int ends[2] = {-1, -1};
};

inline int open_file(const std::string& path, int flags) { return open(path.c_str(), flags | O_CLOEXEC, 0644); }

}  // namespace satrun_test
