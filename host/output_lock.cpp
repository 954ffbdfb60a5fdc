/*
 * Takes and gives up the exclusive flock on an output file, and looks up its holder for the
 * refusal message. The lock lasts as long as the open descriptor, so a move hands the descriptor
 * on and destruction releases the file; an fd_ of -1 holds nothing.
 */
#include "host/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/input_error.h"

namespace host {

OutputLock& OutputLock::operator=(OutputLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    // Left in place, the number would be closed a second time by the other object's destructor.
    other.fd_ = -1;
  }
  return *this;
}

OutputLock::~OutputLock() {
  if (fd_ >= 0) close(fd_);
}

long lock_holder(int fd) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return -1;
  // A line reads "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the
  // device in hex.
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = -1;
    if (!(fields >> number >> kind)) continue;
    if (number == "->") continue;  // a waiter's line
    if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> where)) continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    // "08:01:5678" gives major 8 and minor 1, read as hex, and inode 5678, read as decimal.
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) continue;
    if (inode == file.st_ino && major_number == major(file.st_dev) && minor_number == minor(file.st_dev)) return pid;
  }
  return -1;
}

OutputLock OutputLock::take(const std::string& path) {
  struct stat existing {};
  // Looked at before opening, since opening a named pipe for reading waits for a writer. A missing
  // file goes on to open, which creates it.
  if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) return {};
  OutputLock lock;
  // flock needs no write access, and nothing is truncated here. O_CLOEXEC keeps a program started
  // later from inheriting the descriptor and, with it, the lock.
  lock.fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (lock.fd_ < 0) throw InputError("cannot write " + path + ": " + std::strerror(errno));
  if (flock(lock.fd_, LOCK_EX | LOCK_NB) == 0) return lock;
  if (errno != EWOULDBLOCK) throw InputError("cannot lock " + path + ": " + std::strerror(errno));
  std::string message = path + " is the output of another bench that is still running";
  if (const long holder = lock_holder(lock.fd_); holder > 0) message += " (process " + std::to_string(holder) + ")";
  throw InputError(message + "; two benches on one file would mix their lines");
}

}  // namespace host
