// Runs a piece of a test in a forked child process, so that it starts
// from a freshly loaded library and may end the process (fuel exhaustion)
// without ending the test. The child's standard output and the 64-bit
// values it reports come back to the parent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace metering_test {

struct ChildOutcome {
  int exit_status = -1;  // -1 when the child did not exit normally
  std::string standard_output;
  std::vector<uint64_t> reports;
};

using Report = std::function<void(uint64_t)>;

inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, count);
  return text;
}

// `body` runs in the child, which exits with status 0 when it returns.
inline ChildOutcome run_in_child(const std::function<void(const Report&)>& body) {
  int output[2];
  int reports[2];
  if (pipe(output) != 0 || pipe(reports) != 0) std::abort();
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    close(reports[0]);
    dup2(output[1], STDOUT_FILENO);
    close(output[1]);
    const int report_fd = reports[1];
    body([report_fd](uint64_t value) {
      if (write(report_fd, &value, sizeof value) != sizeof value) _exit(4);
    });
    std::fflush(stdout);
    _exit(0);
  }
  close(output[1]);
  close(reports[1]);
  ChildOutcome outcome;
  outcome.standard_output = read_all(output[0]);
  const std::string raw = read_all(reports[0]);
  close(output[0]);
  close(reports[0]);
  for (size_t at = 0; at + sizeof(uint64_t) <= raw.size(); at += sizeof(uint64_t)) {
    uint64_t value;
    std::memcpy(&value, raw.data() + at, sizeof value);
    outcome.reports.push_back(value);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  return outcome;
}

inline std::string exhaustion_line(uint64_t signature) {
  return "\nRuntime signature: " + std::to_string(signature) + "\n";
}

inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace metering_test
