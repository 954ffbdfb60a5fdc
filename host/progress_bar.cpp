/*
 * Formats the progress line and draws it. progress_line works out the rate and hands the time left
 * to clock_text; update decides whether to draw, and its mutex lets several threads report without
 * mixing their output.
 */
#include "host/progress_bar.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "host/waking_output.h"

namespace host {

std::string clock_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "--:--";
  // Rounded to the nearest second before it is split: 59.6 becomes 60 and shows as "1:00", 3725
  // shows as "1:02:05".
  const auto total = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", total / 60, total % 60);
  return text;
}

std::string progress_line(std::size_t done, std::size_t total, double elapsed) {
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  // With a rate of 0 the NAN makes clock_text print "--:--". For 5 of 20 jobs in 10 seconds the
  // rate is 0.5, and 15 / 0.5 shows as "0:30".
  const double left = rate > 0 ? static_cast<double>(total - done) / rate : NAN;
  constexpr std::size_t width = 30;
  const std::size_t filled = total ? width * done / total : width;
  std::string bar(filled, '#');
  bar.resize(width, '-');
  char line[160];
  std::snprintf(line, sizeof line, "[%s] %zu/%zu  %.1f runs/s  %s left ", bar.c_str(), done, total, rate,
                clock_text(left).c_str());
  return line;
}

ProgressBar::ProgressBar(std::size_t total, bool wanted)
    : total_(total), shown_(wanted && isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

void ProgressBar::update(std::size_t done) {
  if (!shown_) return;
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // A skipped call leaves drawn_ alone, so the 100 ms count from the last line drawn.
  if (done != total_ && done != 0 && now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  write_standard_error("\r" + progress_line(done, total_, elapsed) + (done == total_ ? "\n" : ""));
}

}  // namespace host
