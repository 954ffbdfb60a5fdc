// One owner per output file: a bench holds an exclusive lock (flock) on its
// --output file from before it reads the file until it ends, so that a
// second bench on the same file is refused instead of interleaving its lines
// with the first one's.
#pragma once

#include <string>

namespace host {

class OutputLock {
 public:
  OutputLock() = default;
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  OutputLock(OutputLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OutputLock& operator=(OutputLock&& other) noexcept;
  ~OutputLock();

  // Locks the regular file at `path`, creating it when it is not there; a
  // device or a pipe is not locked. InputError naming the file (and the
  // holder's process id where the kernel tells) when another process holds
  // the lock, or when the file cannot be opened.
  static OutputLock take(const std::string& path);

 private:
  int fd_ = -1;
};

// The process holding a flock on the file behind `fd`, from /proc/locks, or
// -1 when it cannot be told.
long lock_holder(int fd);

}  // namespace host
