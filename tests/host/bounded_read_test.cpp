// The bounded reader of whole inputs: the bytes as they are within the
// bound, a refusal naming the file (and line) and the bound past it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/bounded_read.h"
#include "host/input_error.h"
#include "tests/host/case_name.h"

namespace {

struct Bounded {
  const char* name;
  friend void PrintTo(const Bounded& row, std::ostream* out) { *out << row.name; }
  // A std::string rather than a C string, so that a case can hold NUL bytes.
  std::string content;
  // Most bytes in the file, most bytes in a line (0 sets no line bound), and the words the refusal
  // uses for the file.
  host::ReadBound bound;
  const char* refusal;  // empty: read whole
};

const Bounded bounded[] = {
    {"empty", "", {4, 0, "a test file"}, ""},
    {"at_the_bound", "abcd", {4, 0, "a test file"}, ""},
    {"past_the_bound", "abcde", {4, 0, "a test file"}, ": longer than 4 bytes, the most a test file may hold"},
    {"nul_bytes_kept", std::string("a\0b\n", 4), {4, 0, "a test file"}, ""},
    {"line_at_its_bound", "abc\ndef\n", {100, 3, "a test file"}, ""},
    {"second_line_past_its_bound",
     "abc\ndefg\n",
     {100, 3, "a test file"},
     ":2: a line longer than 3 bytes, the most a line of a test file may hold"},
    {"last_line_without_newline_past_its_bound", "abc\nde\nfghi", {100, 3, "a test file"}, ":3: a line longer"},
};

class BoundedRead : public testing::TestWithParam<Bounded> {};

TEST_P(BoundedRead, ReadsWithinTheBoundOrNamesIt) {
  // The process id keeps test processes that run at the same time from sharing a file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("bounded-read-" + std::to_string(getpid()));
  // The temporary stream closes at the end of this statement, so the content is on file before the
  // reader opens it.
  std::ofstream(path, std::ios::binary) << GetParam().content;
  const std::string refusal = GetParam().refusal;
  try {
    const std::string text = host::read_bounded_file(path.string(), GetParam().bound);
    EXPECT_TRUE(refusal.empty()) << "read " << text.size() << " bytes";
    EXPECT_EQ(text, GetParam().content);
  } catch (const host::InputError& error) {
    // Needed beside the search below, which an empty refusal would pass with the path alone.
    EXPECT_FALSE(refusal.empty()) << error.what();
    EXPECT_NE(std::string(error.what()).find(path.string() + refusal), std::string::npos) << error.what();
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BoundedRead, testing::ValuesIn(bounded), satrun_test::CaseName());

TEST(BoundedRead, RefusesAnEndlessDeviceAtItsBound) {
  // The device never ends and holds no newline. The first call stops at the whole bound of 1 MiB;
  // the second allows 2^40 bytes, so it is the line bound of 1 KiB that has to stop it early.
  EXPECT_THROW(host::read_bounded_file("/dev/zero", {1 << 20, 0, "a test file"}), host::InputError);
  EXPECT_THROW(host::read_bounded_lines("/dev/zero", {uint64_t{1} << 40, 1 << 10, "a test file"},
                                        [](std::string_view, uint64_t) {}),
               host::InputError);
}

TEST(BoundedRead, HandsOverEachWholeLineWithItsNumber) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("bounded-lines-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary) << "one\n\nthree\ncut";
  std::vector<std::pair<std::string, uint64_t>> lines;
  const host::LinesRead read = host::read_bounded_lines(
      path.string(), {100, 10, "a test file"},
      [&lines](std::string_view line, uint64_t number) { lines.emplace_back(std::string(line), number); });
  const std::vector<std::pair<std::string, uint64_t>> expected = {{"one", 1}, {"", 2}, {"three", 3}};
  EXPECT_EQ(lines, expected);
  // Only finished lines count, newlines included: 4 + 1 + 6 = 11. The trailing "cut" is neither
  // counted nor handed over, only flagged.
  EXPECT_EQ(read.whole_bytes, 11u);
  EXPECT_TRUE(read.unfinished_line);
  std::filesystem::remove(path);
}

}  // namespace
