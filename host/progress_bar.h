// A progress line for a long run of jobs, on standard error and only when it
// is a terminal: done of total, the rate and the time left at that rate.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace host {

// "m:ss", or "h:mm:ss" from an hour on; "--:--" for a time not known.
std::string clock_text(double seconds);

// The line drawn after `done` of `total` jobs in `elapsed` seconds, without
// the carriage return that redraws it.
std::string progress_line(std::size_t done, std::size_t total, double elapsed);

class ProgressBar {
 public:
  // Shown only when `wanted` and standard error is a terminal.
  ProgressBar(std::size_t total, bool wanted);

  // Redraws at most ten times a second, and always for the first and the
  // last job; the last ends the line.
  void update(std::size_t done);

 private:
  std::size_t total_;
  bool shown_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point drawn_;  // under mutex_
};

}  // namespace host
