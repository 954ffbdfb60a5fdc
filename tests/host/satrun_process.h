// Runs the built satrun as a child process and collects what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

 private:
  std::filesystem::path dir_;
};

inline Finished run_satrun(const std::vector<std::string>& arguments, const std::string& input = "") {
  Scratch scratch;
  // A foreign-architecture build runs under its emulator, and so do the
  // runs that satrun bench starts.
  std::string command;
  if (*SATRUN_LAUNCHER) command = "SATRUN_BENCH_LAUNCHER=" + quoted(SATRUN_LAUNCHER) + " " + SATRUN_LAUNCHER + " ";
  command += quoted(SATRUN_PATH);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  command += " < " + quoted(scratch.file("in", input)) + " > " + quoted(scratch.path("out")) + " 2> " +
             quoted(scratch.path("err"));
  const int status = std::system(command.c_str());
  Finished finished;
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  finished.out = slurp(scratch.path("out"));
  finished.err = slurp(scratch.path("err"));
  return finished;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

inline const std::string zero_seed(64, '0');

}  // namespace satrun_test
