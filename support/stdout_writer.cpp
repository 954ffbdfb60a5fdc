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

// The writer belongs to one print at a time. A print takes it with one
// exchange and hands it back with one store; a print that finds it taken
// never waits (the module takes no locks, and a waiting thread would burn
// fuel): it writes its own text straight through instead, each complete line
// with one write, so lines of concurrent prints never mix either way.
LineWriter writer;
std::atomic<bool> writer_taken{false};

void write_all(const char* bytes, uint64_t count) {
  while (count > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fatal_error("failed printing to stdout");
    bytes += written;
    count -= static_cast<uint64_t>(written);
  }
}

// The length of the first line of `text` with its line feed, or all of it.
uint64_t first_line_length(std::string_view text) {
  const auto line_end = text.find('\n');
  return line_end == std::string_view::npos ? text.size() : line_end + 1;
}

void flush(LineWriter& owned) {
  const uint64_t length = owned.length;
  owned.length = 0;
  write_all(owned.buffer, length);
}

void append(LineWriter& owned, std::string_view text) {
  if (owned.buffer == nullptr) owned.buffer = static_cast<char*>(heap_allocate(buffer_capacity, 1));
  while (!text.empty()) {
    const uint64_t take = first_line_length(text);
    if (owned.length + take > buffer_capacity) {
      flush(owned);
      if (take > buffer_capacity) {
        write_all(text.data(), take);
        text.remove_prefix(take);
        continue;
      }
    }
    std::memcpy(owned.buffer + owned.length, text.data(), take);
    owned.length += take;
    if (text[take - 1] == '\n') flush(owned);
    text.remove_prefix(take);
  }
}

void write_through(std::string_view text) {
  while (!text.empty()) {
    const uint64_t take = first_line_length(text);
    write_all(text.data(), take);
    text.remove_prefix(take);
  }
}

// Hands the writer back also when a failed write unwinds.
struct TakenWriter {
  ~TakenWriter() { writer_taken.store(false, std::memory_order_release); }
};

}  // namespace

void print_stdout(std::string_view text) {
  if (writer_taken.exchange(true, std::memory_order_acquire)) {
    write_through(text);
    return;
  }
  TakenWriter taken;
  append(writer, text);
}

}  // namespace support
