/*
 * Writes the new text to a second file in the target's own folder, syncs it and renames it over
 * the target; sharing the folder matters because a rename cannot cross file systems.
 * replace_file() prefers an unnamed file and falls back on a named one when that cannot be made or
 * linked. The process number in the temporary name lets remove_stale_sorting_files() spare files
 * whose writer still runs.
 */
#include "host/file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/child_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string sorting_prefix(const fs::path& target) { return "." + target.filename().string() + ".sorting-"; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The text in a file with no name yet in `folder`, or -1 where the file
// system makes no unnamed files.
int unnamed_file(const fs::path& folder, const std::string& text, mode_t mode) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // fchmod is needed because the umask may have trimmed the mode given to open. fsync comes before
  // the rename, so that a crash does not leave the target's name on unwritten data.
  if (!write_all(fd, text.data(), text.size()) || fchmod(fd, mode) != 0 || fsync(fd) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool named_file(const fs::path& name, const std::string& text, mode_t mode) {
  const Descriptor fd(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  return fd.get() >= 0 && write_all(fd.get(), text.data(), text.size()) && fchmod(fd.get(), mode) == 0 &&
         fsync(fd.get()) == 0;
}

}  // namespace

bool replace_file(const std::string& path, const std::string& text) {
  std::error_code error;
  // Resolves symbolic links, so the file behind a link is replaced and the link stays; fails if
  // the path does not exist.
  const fs::path target = fs::canonical(path, error);
  if (error) return false;
  struct stat info {};
  if (stat(target.c_str(), &info) != 0) return false;
  const mode_t mode = info.st_mode & 07777;
  const fs::path sorting = target.parent_path() / (sorting_prefix(target) + std::to_string(getpid()));
  // Must stay open until linkat: the descriptor is all that keeps an unnamed file in existence.
  const Descriptor unnamed(unnamed_file(target.parent_path(), text, mode));
  bool written = false;
  if (unnamed.get() >= 0) {
    const std::string link = "/proc/self/fd/" + std::to_string(unnamed.get());
    written = linkat(AT_FDCWD, link.c_str(), AT_FDCWD, sorting.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  if (!written) written = named_file(sorting, text, mode);
  if (written && rename(sorting.c_str(), target.c_str()) == 0) return true;
  fs::remove(sorting, error);
  return false;
}

int remove_stale_sorting_files(const std::string& path) {
  std::error_code error;
  const fs::path target = fs::absolute(path, error);
  if (error) return 0;
  const std::string prefix = sorting_prefix(target);
  int removed = 0;
  for (fs::directory_iterator entry(target.parent_path(), error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // Nine digits are at most 999999999, which fits a 32-bit pid_t.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 only probes. Just ESRCH proves the process gone; EPERM means it lives under another
    // user, so its file is kept.
    if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removing;
    if (fs::remove(entry->path(), removing)) ++removed;
  }
  return removed;
}

}  // namespace host
