// Fatal errors: the one way module code reports a broken invariant or bad
// input. A fatal error writes the fatal error report (thread, source
// location, message) to standard error and then unwinds to the failure
// barrier of the entry point, releasing every buffer on the way through
// destructors.
#pragma once

#include <cstddef>
#include <string_view>

namespace support {

// The failure's message, kept inline so that a raised fatal error holds no
// storage of its own besides the block it travels in.
class FatalError {
 public:
  explicit FatalError(std::string_view message);
  std::string_view message() const { return {text_, length_}; }

 private:
  static constexpr std::size_t capacity = 512;
  char text_[capacity];
  std::size_t length_;
};

// Writes the fatal error report for `message` and raises the failure.
[[noreturn]] void fatal_error(std::string_view message, const char* file = __builtin_FILE(),
                              int line = __builtin_LINE());

// Raises the failure once its report is written. Code that links the
// module's sources in-process (the host, the unit tests) gets a C++
// exception of type FatalError that it can catch by type; the module itself
// replaces this routine (fatal_error_payload.cpp) so that its failures
// unwind in a block of its own, counted like every other allocation.
[[noreturn]] void raise_fatal_error(std::string_view message);

}  // namespace support
