// Runs the built satrun as a child process and collects what it printed.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/child_process.h"

namespace satrun_test {

struct Finished {
  int status = -1;  // exit status; -1 for a signal
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::string quoted(const std::string& argument) {
  std::string text = "'";
  for (char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// A directory of its own per test, removed afterwards.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "satrun-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  std::string file(const std::string& name, const std::string& content) const {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

inline std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// `environment` holds NAME=VALUE words for satrun's environment.
inline Finished run_satrun(const std::vector<std::string>& arguments, const std::string& input = "",
                           const std::vector<std::string>& environment = {}) {
  Scratch scratch;
  host::ChildTask task;
  task.program = {"env"};
  task.program.insert(task.program.end(), environment.begin(), environment.end());
  // A foreign-architecture build runs under its emulator, and so do the
  // runs that satrun bench starts.
  if (*SATRUN_LAUNCHER) {
    task.program.push_back(std::string("SATRUN_BENCH_LAUNCHER=") + SATRUN_LAUNCHER);
    for (const std::string& word : words_of(SATRUN_LAUNCHER)) task.program.push_back(word);
  }
  task.program.push_back(SATRUN_PATH);
  task.program.insert(task.program.end(), arguments.begin(), arguments.end());
  task.input_path = scratch.file("in", input);
  host::ChildLimits limits;
  limits.capture_errors = true;
  limits.error_tail_bytes = std::numeric_limits<std::size_t>::max();
  const host::ChildResult result = host::run_child(task, limits);
  Finished finished;
  finished.status = result.exited ? result.exit_status : -1;
  finished.out = result.output;
  finished.err = result.started ? result.errors : result.start_error;
  return finished;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

inline const std::string zero_seed(64, '0');

// The looping stand-in module announces each run it starts as a file named
// by the process id in the folder STAND_IN_STARTED_DIR names.
inline std::string started_environment(const Scratch& scratch) {
  return "STAND_IN_STARTED_DIR=" + scratch.dir().string();
}

inline std::vector<pid_t> started_runs(const Scratch& scratch) {
  std::vector<pid_t> runs;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.dir())) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) runs.push_back(std::stoi(name));
  }
  return runs;
}

inline pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(text.substr(name_end + 2));
  std::string state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// Running, as opposed to gone or a zombie waiting to be reaped.
inline bool is_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] != 'Z';
}

// Waits, for at most `tries` x 10 ms, until `done` holds; a process needs a
// moment to start or to go.
template <typename Condition>
bool eventually(Condition done, int tries = 1000) {
  for (int i = 0; i < tries; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Runs satrun with the looping stand-in's announcements going to `scratch`
// and sends `signal` to the process `target` picks once `runs` runs have
// started (given the pid of the first run; satrun solve is its parent).
template <typename Target>
Finished run_satrun_interrupted(const std::vector<std::string>& arguments, const Scratch& scratch, std::size_t runs,
                                int signal, Target target) {
  std::thread interrupter([&] {
    if (eventually([&] { return started_runs(scratch).size() >= runs; }))
      kill(target(started_runs(scratch).front()), signal);
  });
  Finished finished = run_satrun(arguments, "", {started_environment(scratch)});
  interrupter.join();
  return finished;
}

}  // namespace satrun_test
