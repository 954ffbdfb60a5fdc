/*
 * Reads a file or standard input in pieces of up to 64 KiB and throws InputError once a bound is
 * passed. Both public readers run on one loop, which counts the total, checks line lengths and
 * only then hands the piece on, so a caller's buffer never takes in bytes beyond the bound. One
 * reader joins the pieces into a string, the other cuts them into numbered lines.
 */
#include "host/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/input_error.h"

namespace host {
namespace {

class Descriptor {
 public:
  // Standard input is borrowed, not owned, so the destructor leaves it open for the rest of the
  // process.
  explicit Descriptor(const std::string& path)
      : fd_(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)), owned_(path != "-") {
    if (fd_ < 0) throw InputError("cannot open " + path + ": " + std::strerror(errno));
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (owned_) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

std::string bytes_text(uint64_t bytes) {
  std::string text = std::to_string(bytes) + " bytes";
  // The MiB figure is added only when it is exact: 16777216 gives "16777216 bytes (16 MiB)",
  // 1500000 just "1500000 bytes".
  if (bytes >= mebibyte && bytes % mebibyte == 0) text += " (" + std::to_string(bytes / mebibyte) + " MiB)";
  return text;
}

// Follows the length of the line that the bytes read so far end in.
class LineWatch {
 public:
  // Keeps references to both arguments, so they must outlive the watch.
  LineWatch(const ReadBound& bound, const std::string& name) : bound_(bound), name_(name) {}

  void add(const char* bytes, std::size_t size) {
    if (bound_.longest_line == 0) return;
    for (const char* at = bytes; at < bytes + size;) {
      const char* newline =
          static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(bytes + size - at)));
      const char* end = newline != nullptr ? newline : bytes + size;
      // The length carries over from one piece to the next: with a bound of 4, "abc" and then "de"
      // make 5 and are refused, though neither piece is too long alone. The newline itself is not
      // counted.
      length_ += static_cast<uint64_t>(end - at);
      if (length_ > bound_.longest_line)
        throw InputError(name_ + ":" + std::to_string(line_) + ": a line longer than " +
                         bytes_text(bound_.longest_line) + ", the most a line of " + bound_.holds + " may hold");
      if (newline == nullptr) return;
      ++line_;
      length_ = 0;
      at = newline + 1;
    }
  }

 private:
  const ReadBound& bound_;
  const std::string& name_;
  uint64_t line_ = 1;
  uint64_t length_ = 0;
};

// Calls `take` with each piece as it is read, after the bound's checks.
void read_pieces(const std::string& path, const ReadBound& bound,
                 const std::function<void(const char*, std::size_t)>& take) {
  const std::string name = path == "-" ? "<stdin>" : path;
  const Descriptor input(path);
  LineWatch lines(bound, name);
  uint64_t total = 0;
  char piece[1 << 16];
  for (;;) {
    const ssize_t got = read(input.fd(), piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw InputError("cannot read " + name + ": " + std::strerror(errno));
    if (got == 0) return;
    const auto size = static_cast<std::size_t>(got);
    total += size;
    // An input of exactly most_bytes passes; one byte more is refused.
    if (total > bound.most_bytes)
      throw InputError(name + ": longer than " + bytes_text(bound.most_bytes) + ", the most " + bound.holds +
                       " may hold");
    // Checked before the piece is handed on, so an overlong line also holds back the good lines
    // that share its piece.
    lines.add(piece, size);
    take(piece, size);
  }
}

}  // namespace

std::string read_bounded_file(const std::string& path, const ReadBound& bound) {
  std::string text;
  read_pieces(path, bound, [&text](const char* bytes, std::size_t size) { text.append(bytes, size); });
  return text;
}

LinesRead read_bounded_lines(const std::string& path, const ReadBound& bound,
                             const std::function<void(std::string_view line, uint64_t number)>& take) {
  LinesRead read;
  std::string line;
  uint64_t number = 1;
  read_pieces(path, bound, [&](const char* bytes, std::size_t size) {
    for (const char* at = bytes; at < bytes + size;) {
      const auto rest = static_cast<std::size_t>(bytes + size - at);
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', rest));
      if (newline == nullptr) {
        line.append(at, rest);
        return;
      }
      line.append(at, static_cast<std::size_t>(newline - at));
      read.whole_bytes += line.size() + 1;
      // The view points into `line`, which is cleared right after, so `take` must copy what it
      // wants to keep.
      take(line, number++);
      line.clear();
      at = newline + 1;
    }
  });
  // What is left has had no newline: "a\nb" gives whole_bytes 2 and an unfinished line, and "b" is
  // never passed to `take`.
  read.unfinished_line = !line.empty();
  return read;
}

}  // namespace host
