// Fatal errors: the one way module code reports a broken invariant or bad
// input. A fatal error writes the fatal error report (thread, source
// location, message) to standard error and then unwinds to the failure
// barrier of the entry point, releasing every buffer on the way through
// destructors.
#pragma once

#include <cstddef>
#include <string_view>

namespace support {

// The unwinding payload. The message is kept inline so that raising a fatal
// error never needs the module's heap (it may be what just failed).
class FatalError {
 public:
  explicit FatalError(std::string_view message);
  std::string_view message() const { return {text_, length_}; }

 private:
  static constexpr std::size_t capacity = 512;
  char text_[capacity];
  std::size_t length_;
};

// Writes the fatal error report for `message` and throws FatalError.
[[noreturn]] void fatal_error(std::string_view message,
                              const char* file = __builtin_FILE(),
                              int line = __builtin_LINE());

}  // namespace support
