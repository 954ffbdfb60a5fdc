#include "support/fatal_error.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace support {

FatalError::FatalError(std::string_view message) : length_(std::min(message.size(), capacity)) {
  std::memcpy(text_, message.data(), length_);
}

// The report is formatted into one buffer and written with a single write so
// that reports of concurrent threads do not interleave.
[[noreturn]] void fatal_error(std::string_view message, const char* file, int line) {
  char report[1024];
  const long thread = syscall(SYS_gettid);
  const int length = std::snprintf(report, sizeof report, "thread %ld: fatal error at %s:%d:\n%.*s\n", thread, file,
                                   line, static_cast<int>(message.size()), message.data());
  if (length > 0) {
    const auto size = std::min(static_cast<std::size_t>(length), sizeof report - 1);
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, report, size);
  }
  raise_fatal_error(message);
}

// Weak, so that the module's own definition replaces it there.
[[gnu::weak]] void raise_fatal_error(std::string_view message) { throw FatalError(message); }

}  // namespace support
