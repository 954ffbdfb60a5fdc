#include "host/waking_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <vector>

#include "host/child_process.h"
#include "host/input_error.h"
#include "host/output_error.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// How long a write may wait for its reader once an interruption arrived.
constexpr auto grace_after_interrupt = std::chrono::seconds(1);
constexpr int poll_milliseconds = 100;

// The first output given up, for the closing message.
std::atomic<int> stopping_signal{0};
std::mutex stopping_mutex;
std::string stopping_name;

void record_given_up(int signal, const std::string& name) {
  const std::lock_guard<std::mutex> hold(stopping_mutex);
  if (stopping_signal.load() != 0) return;
  stopping_name = name;
  stopping_signal.store(signal);
}

// One wait for a reader, counted from its start: it may go on until an
// interruption has arrived and the grace is over. Returns that signal when
// the wait must end, or 0.
class ReaderWait {
 public:
  int signal_to_stop() const {
    const int signal = interrupt_signal();
    return signal != 0 && Clock::now() - start_ >= grace_after_interrupt ? signal : 0;
  }

 private:
  Clock::time_point start_ = Clock::now();
};

// A regular file or a block device never waits for a reader.
bool may_block(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return true;
  return !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
}

}  // namespace

// Writes one descriptor, buffered or not. The unbuffered form is safe from
// several threads: each piece is written under the lock.
class WakingBuffer : public std::streambuf {
 public:
  WakingBuffer(int fd, std::string name, std::size_t capacity)
      : fd_(fd), name_(std::move(name)), blocking_(may_block(fd)), buffer_(capacity) {
    reset_put_area();
  }

  int error() const { return error_.load(); }

  // Writes `size` bytes now, after whatever is buffered.
  bool write_now(const char* bytes, std::size_t size) {
    const std::lock_guard<std::mutex> hold(mutex_);
    return flush_buffer() && write_waking(bytes, size);
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
    if (buffer_.empty()) {
      const char byte = traits_type::to_char_type(c);
      return write_now(&byte, 1) ? c : traits_type::eof();
    }
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!flush_buffer()) return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  // A piece that does not fit what is left of the buffer goes in one write
  // of its own, so that a long line reaches a file in one piece.
  std::streamsize xsputn(const char* bytes, std::streamsize size) override {
    if (size <= 0) return 0;
    if (size <= epptr() - pptr()) {
      std::memcpy(pptr(), bytes, static_cast<std::size_t>(size));
      pbump(static_cast<int>(size));
      return size;
    }
    return write_now(bytes, static_cast<std::size_t>(size)) ? size : 0;
  }

  int sync() override {
    const std::lock_guard<std::mutex> hold(mutex_);
    return flush_buffer() ? 0 : -1;
  }

 private:
  void reset_put_area() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  bool flush_buffer() {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    reset_put_area();
    return size == 0 || write_waking(buffer_.data(), size);
  }

  // Waits until the descriptor takes a write; false when an interruption
  // ended the wait, which gives this output up.
  bool wait_writable() {
    const ReaderWait wait;
    for (;;) {
      pollfd ready{fd_, POLLOUT, 0};
      const int got = poll(&ready, 1, poll_milliseconds);
      // An error or a hang-up shows in the write that follows.
      if (got > 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
      if (const int signal = wait.signal_to_stop(); signal != 0) {
        given_up_ = true;
        record_given_up(signal, name_);
        return false;
      }
    }
  }

  bool write_waking(const char* bytes, std::size_t size) {
    while (size > 0) {
      if (given_up_) return false;
      std::size_t piece = size;
      if (blocking_) {
        if (!wait_writable()) return false;
        piece = std::min<std::size_t>(size, PIPE_BUF);
      }
      const ssize_t wrote = write(fd_, bytes, piece);
      if (wrote < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (wrote <= 0) {
        error_.store(wrote < 0 ? errno : EIO);
        return false;
      }
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
    }
    return true;
  }

  const int fd_;
  const std::string name_;
  const bool blocking_;
  std::vector<char> buffer_;
  std::mutex mutex_;
  bool given_up_ = false;  // under mutex_
  std::atomic<int> error_{0};
};

namespace {

constexpr std::size_t buffer_bytes = 1 << 16;

// Never destroyed: std::cout and std::cerr may be written at exit, after
// main's objects.
WakingBuffer& standard_output() {
  static WakingBuffer* const buffer = new WakingBuffer(STDOUT_FILENO, "standard output", buffer_bytes);
  return *buffer;
}
// Unbuffered, as standard error always is: std::cerr writes each insertion
// at once.
WakingBuffer& standard_error() {
  static WakingBuffer* const buffer = new WakingBuffer(STDERR_FILENO, "standard error", 0);
  return *buffer;
}

// Opens `path` for writing without waiting in the kernel for a FIFO's
// reader; the descriptor is left non-blocking, which the writes allow for.
int open_waking(const std::string& path, int flags) {
  const ReaderWait wait;
  for (;;) {
    const int fd = open(path.c_str(), flags | O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    // ENXIO: a FIFO that no process has open for reading yet.
    if (errno != ENXIO) throw InputError("cannot write " + path + ": " + std::strerror(errno));
    if (const int signal = wait.signal_to_stop(); signal != 0) {
      record_given_up(signal, path);
      throw OutputError(path + " had no reader");
    }
    poll(nullptr, 0, poll_milliseconds);
  }
}

}  // namespace

void use_waking_standard_output() {
  std::cout.rdbuf(&standard_output());
  std::cerr.rdbuf(&standard_error());
}

void write_standard_error(std::string_view text) { standard_error().write_now(text.data(), text.size()); }

int interrupted_output_signal() { return stopping_signal.load(); }

std::string interrupted_output_name() {
  const std::lock_guard<std::mutex> hold(stopping_mutex);
  return stopping_name;
}

int standard_output_error() { return standard_output().error(); }

WakingFile::WakingFile(const std::string& path, bool append)
    : path_(path), fd_(open_waking(path, append ? O_APPEND : 0)) {
  struct stat info {};
  regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  buffer_ = std::make_unique<WakingBuffer>(fd_, path, buffer_bytes);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

WakingFile::~WakingFile() {
  if (fd_ >= 0) close();
}

void WakingFile::empty_regular() {
  if (!regular_) return;
  stream_->flush();
  if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) stream_->setstate(std::ios::badbit);
}

bool WakingFile::close() {
  stream_->flush();
  const bool written = stream_->good();
  const bool closed = fd_ < 0 || ::close(fd_) == 0;
  fd_ = -1;
  return written && closed;
}

}  // namespace host
