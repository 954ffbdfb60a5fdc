#include "host/waking_output.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <streambuf>

#include "host/child_process.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// How long a write may wait for its reader once an interruption arrived.
constexpr auto grace_after_interrupt = std::chrono::seconds(1);
constexpr int poll_milliseconds = 100;

std::atomic<int> stopping_signal{0};
std::atomic<int> write_error{0};

// A regular file or a block device never waits for a reader.
bool may_block(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return true;
  return !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
}

// Waits until `fd` takes a write; false when an interruption ended the wait.
bool wait_writable(int fd) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    pollfd ready{fd, POLLOUT, 0};
    const int got = poll(&ready, 1, poll_milliseconds);
    // An error or a hang-up shows in the write that follows.
    if (got > 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
    const int signal = interrupt_signal();
    if (signal != 0 && Clock::now() - start >= grace_after_interrupt) {
      stopping_signal.store(signal);
      return false;
    }
  }
}

bool write_waking(int fd, bool blocking, const char* bytes, std::size_t size) {
  while (size > 0) {
    if (stopping_signal.load() != 0) return false;
    std::size_t piece = size;
    if (blocking) {
      if (!wait_writable(fd)) return false;
      piece = std::min<std::size_t>(size, PIPE_BUF);
    }
    const ssize_t wrote = write(fd, bytes, piece);
    if (wrote < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (wrote <= 0) {
      write_error.store(wrote < 0 ? errno : EIO);
      return false;
    }
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

class WakingBuffer : public std::streambuf {
 public:
  explicit WakingBuffer(int fd) : fd_(fd), blocking_(may_block(fd)) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    if (!flush_buffer()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return flush_buffer() ? 0 : -1; }

 private:
  bool flush_buffer() {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    return size == 0 || write_waking(fd_, blocking_, buffer_, size);
  }

  int fd_;
  bool blocking_;
  char buffer_[1 << 16];
};

}  // namespace

void use_waking_standard_output() {
  // Never destroyed: std::cout may be flushed at exit, after main's objects.
  static WakingBuffer* const buffer = new WakingBuffer(STDOUT_FILENO);
  std::cout.rdbuf(buffer);
}

int interrupted_output_signal() { return stopping_signal.load(); }

int standard_output_error() { return write_error.load(); }

}  // namespace host
