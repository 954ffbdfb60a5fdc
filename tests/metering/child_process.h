// Runs a piece of a test in a forked child process, so that it starts
// from a freshly loaded library and may end the process (fuel exhaustion)
// without ending the test. The child's standard output and the 64-bit
// values it reports come back to the parent through the host's
// child-process unit.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/child_process.h"

namespace metering_test {

struct ChildOutcome {
  int exit_status = -1;  // -1 when the child did not exit normally
  std::string standard_output;
  std::vector<uint64_t> reports;
};

using Report = std::function<void(uint64_t)>;

// `body` runs in the child, which exits with status 0 when it returns.
inline ChildOutcome run_in_child(const std::function<void(const Report&)>& body) {
  host::ChildTask task;
  task.function = [&body](int report_fd) {
    body([report_fd](uint64_t value) {
      if (!host::write_all(report_fd, &value, sizeof value)) _exit(4);
    });
    return 0;
  };
  const host::ChildResult result = host::run_child(task);
  ChildOutcome outcome;
  outcome.exit_status = result.exited ? result.exit_status : -1;
  outcome.standard_output = result.output;
  for (size_t at = 0; at + sizeof(uint64_t) <= result.results.size(); at += sizeof(uint64_t)) {
    uint64_t value;
    std::memcpy(&value, result.results.data() + at, sizeof value);
    outcome.reports.push_back(value);
  }
  return outcome;
}

inline std::string exhaustion_line(uint64_t signature) {
  return "\nRuntime signature: " + std::to_string(signature) + "\n";
}

inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace metering_test
