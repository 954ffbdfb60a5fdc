#include "host/process_keys.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace host {
namespace {

// Set once, before the call that reads them; a process without keys leaves
// it null and every read goes to the system.
ProcessKeys installed_keys{};
std::atomic<bool> keys_installed{false};
std::atomic<std::size_t> next_key_byte{0};

ssize_t system_getrandom(void* buffer, size_t length, unsigned int flags) {
  return static_cast<ssize_t>(syscall(SYS_getrandom, buffer, length, flags));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<ProcessKeys> parse_process_keys(std::string_view text) {
  if (text.size() != 2 * process_key_bytes) return std::nullopt;
  ProcessKeys keys{};
  for (std::size_t i = 0; i < process_key_bytes; ++i) {
    const int high = hex_value(text[2 * i]), low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    keys[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return keys;
}

std::string process_keys_hex(const ProcessKeys& keys) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * process_key_bytes);
  for (const uint8_t byte : keys) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string process_keys_problem(std::string_view text) {
  std::size_t hex_digits = 0;
  for (const char c : text) hex_digits += hex_value(c) >= 0;
  if (hex_digits != text.size()) return "expected 128 hex digits (64 bytes), got a character that is not a hex digit";
  return "expected 128 hex digits (64 bytes), got " + std::to_string(text.size());
}

ProcessKeys draw_process_keys() {
  ProcessKeys keys{};
  std::size_t filled = 0;
  while (filled < keys.size()) {
    const ssize_t got = system_getrandom(keys.data() + filled, keys.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error(std::string("the system's random source failed: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
  }
  return keys;
}

void use_process_keys_in_this_process(const ProcessKeys& keys) {
  installed_keys = keys;
  next_key_byte.store(0, std::memory_order_relaxed);
  keys_installed.store(true, std::memory_order_release);
}

}  // namespace host

// The getrandom the modules this executable loads bind to (it is exported
// with the rest of the executable's symbols). With keys installed, each read
// takes the next bytes of the keys in turn; without, it is the system call.
extern "C" __attribute__((visibility("default"))) ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  using namespace host;
  if (!keys_installed.load(std::memory_order_acquire)) return system_getrandom(buffer, length, flags);
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t at = next_key_byte.fetch_add(length, std::memory_order_relaxed);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = installed_keys[(at + i) % process_key_bytes];
  return static_cast<ssize_t>(length);
}
