// Reading a whole input that comes from outside (a file, standard input, a
// device) with a bound, so that /dev/zero, an endless pipe or a runaway file
// is refused with the file and the bound named instead of filling memory.
// Every reader of a whole file goes through here; the streaming readers
// (DIMACS, JSON challenges) hold one piece at a time and bound what they
// keep themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host {

struct ReadBound {
  uint64_t most_bytes = 0;    // the whole input
  uint64_t longest_line = 0;  // bytes between two newlines; 0: no bound of its own
  const char* holds = "";     // what the input is, for the message: "a hyperparameter file"
};

// The bound of each kind of input, said in host/README.md.
inline constexpr uint64_t mebibyte = uint64_t{1} << 20;
inline constexpr ReadBound hyperparameter_file_bound{16 * mebibyte, 0, "a hyperparameter file"};
// A bench line is some 1 KB (the module's output in it is kept to its last
// 64 KiB); a file of 1 GiB holds a million runs.
inline constexpr ReadBound bench_lines_bound{1024 * mebibyte, mebibyte, "a file of bench lines"};
// What replay reads its runs from: a solve report (one line, which may hold
// a long assignment) or a file of bench lines.
inline constexpr ReadBound recorded_runs_bound{1024 * mebibyte, 0, "a report or a file of bench lines"};

// The bytes of `path` ("-" is standard input) exactly as they are, not
// decompressed. InputError when the file cannot be opened or read, and
// "PATH: longer than N bytes, the most HOLDS may hold" (or "PATH:LINE: a
// line longer than N bytes, ...") as soon as the bound is passed: no more
// than the bound and one piece is ever held.
std::string read_bounded_file(const std::string& path, const ReadBound& bound);

// Reads `path` as above, handing each whole line (without its newline) and
// its number, from 1, to `take` as soon as it is read, so that a reader
// refuses a bad line before reading on; holds one line and one piece at a
// time. Returns the bytes up to the end of the last whole line, and whether
// a last line without its newline followed.
struct LinesRead {
  uint64_t whole_bytes = 0;
  bool unfinished_line = false;
};
LinesRead read_bounded_lines(const std::string& path, const ReadBound& bound,
                             const std::function<void(std::string_view line, uint64_t number)>& take);

}  // namespace host
