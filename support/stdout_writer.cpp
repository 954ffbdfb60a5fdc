#include "support/stdout_writer.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support/fatal_error.h"
#include "support/module_heap.h"

namespace support {
namespace {

constexpr uint64_t buffer_capacity = 1024;

struct LineWriter {
  char* buffer = nullptr;
  uint64_t length = 0;
};

LineWriter writer;
// Serialises the rare concurrent prints; the writer holds no other state.
std::atomic_flag writer_busy = ATOMIC_FLAG_INIT;

void write_all(const char* bytes, uint64_t count) {
  while (count > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fatal_error("failed printing to stdout");
    bytes += written;
    count -= static_cast<uint64_t>(written);
  }
}

void flush() {
  const uint64_t length = writer.length;
  writer.length = 0;
  write_all(writer.buffer, length);
}

void append(std::string_view text) {
  if (writer.buffer == nullptr)
    writer.buffer = static_cast<char*>(heap_allocate(buffer_capacity, 1));
  while (!text.empty()) {
    const auto line_end = text.find('\n');
    const auto take = line_end == std::string_view::npos ? text.size() : line_end + 1;
    if (writer.length + take > buffer_capacity) {
      flush();
      if (take > buffer_capacity) {
        write_all(text.data(), take);
        text.remove_prefix(take);
        continue;
      }
    }
    std::memcpy(writer.buffer + writer.length, text.data(), take);
    writer.length += take;
    if (line_end != std::string_view::npos) flush();
    text.remove_prefix(take);
  }
}

struct BusyGuard {
  BusyGuard() {
    while (writer_busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~BusyGuard() { writer_busy.clear(std::memory_order_release); }
};

}  // namespace

void print_stdout(std::string_view text) {
  BusyGuard guard;
  append(text);
}

}  // namespace support
