// A lines file read back: whole lines are runs or the file is refused, a
// last line cut short by a killed bench is left out and marked, and a file
// whose runs finished out of order is put in job order without losing a byte
// of any line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/bench_line_file.h"
#include "host/bench_lines.h"
#include "host/dimacs_reader.h"
#include "host/file_replacement.h"
#include "host/instance_source.h"
#include "host/output_error.h"
#include "tests/host/case_name.h"

namespace {

// Makes lines with bench_run_json, damages or reorders them as text, and checks what
// read_lines_file keeps or refuses. The tables of whole and bad files work on strings alone, while
// the LinesFileOnDisk tests give put_in_job_order and remove_stale_sorting_files a real file in a
// temporary directory. The last test joins both ends, reading back what BenchLineWriter wrote in
// finish order. A line is accepted only if its clause count fits its variables and ratio, so the
// helpers here take that count from generated_clause_count.
std::string line_of(uint64_t job) {
  host::BenchRun run;
  run.job.index = job;
  run.job.grid = "00000000000000ab";
  run.job.variables = 5;
  run.job.ratio_milli = 3000;
  run.clauses = host::generated_clause_count(5, 3000);
  run.completed = true;
  run.report.result = "ok";
  return host::bench_run_json(run).dump();
}

// The tables below are built from these strings during static initialisation, which follows the
// order of definition within a file, so they have to stay above them.
const std::string first = line_of(0), second = line_of(1);

// The first line with one figure's value replaced, as the JSON text gives it.
std::string first_with(const std::string& key, const std::string& value) {
  // The quotes and the colon keep a key from matching inside a longer one. This relies on dump()
  // putting no space after the colon.
  const std::string marker = "\"" + key + "\":";
  std::string line = first;
  const std::size_t start = line.find(marker) + marker.size();
  // The value ends at the next comma or closing brace, which suits plain figures but not strings
  // or nested values that contain one.
  const std::size_t end = line.find_first_of(",}", start);
  return line.replace(start, end - start, value);
}

struct FileText {
  const char* name;
  friend void PrintTo(const FileText& row, std::ostream* out) { *out << row.name; }
  std::string text;
  std::size_t runs;
  // Bytes up to and including the last newline; a cut line after it is not counted.
  std::size_t whole_bytes;
  // Set by any text after the last newline, even when that text is a complete JSON object.
  bool unfinished_line;
};

// Blank lines count as bytes but not as runs: in the last row one newline before the line, one
// after it and the three bytes of the blank line make size + 5.
const FileText file_texts[] = {
    {"empty", "", 0, 0, false},
    {"two lines", first + "\n" + second + "\n", 2, 2 * first.size() + 2, false},
    {"last line cut short", first + "\n" + second.substr(0, 40), 1, first.size() + 1, true},
    {"whole line without its newline", first + "\n" + second, 1, first.size() + 1, true},
    {"nothing but a cut line", first.substr(0, 3), 0, 0, true},
    {"blank lines skipped", "\n" + first + "\n \r\n", 1, first.size() + 5, false},
};

class LinesFileRead : public testing::TestWithParam<FileText> {};

TEST_P(LinesFileRead, KeepsTheWholeLinesOnly) {
  const host::LinesFile file = host::read_lines_file(GetParam().text, "runs.jsonl");
  EXPECT_EQ(file.runs.size(), GetParam().runs);
  EXPECT_EQ(file.whole_bytes, GetParam().whole_bytes);
  EXPECT_EQ(file.unfinished_line, GetParam().unfinished_line);
  for (std::size_t i = 0; i < file.runs.size(); ++i) {
    // Rows that hold runs list them from job 0 upwards, so the place in the file is also the job
    // number.
    EXPECT_EQ(file.runs[i].run.job.index, i);
    EXPECT_EQ(file.runs[i].text, line_of(i));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinesFileRead, testing::ValuesIn(file_texts), satrun_test::CaseName());

struct BadFile {
  const char* name;
  friend void PrintTo(const BadFile& row, std::ostream* out) { *out << row.name; }
  std::string text;
  const char* message;
};

const BadFile bad_files[] = {
    {"not JSON", first + "\n{\"job\": 1,\n" + second + "\n", "runs.jsonl:2: not a JSON object"},
    {"not an object", "[1, 2]\n", "runs.jsonl:1: not a JSON object"},
    {"not a run", first + "\n\n{\"seed\": \"1\"}\n", "runs.jsonl:3: not a bench run line"},
    {"job of the wrong kind", "{\"job\": \"one\"}\n", "runs.jsonl:1: not a bench run line"},
    // Every figure as its declared type and range.
    {"fuel beyond 64 bits", first_with("fuel_used", "1e30") + "\n", "runs.jsonl:1: not a bench run line"},
    {"fractional fuel", first_with("fuel_used", "12.5") + "\n", "runs.jsonl:1: not a bench run line"},
    {"negative seconds", first_with("seconds", "-1.0") + "\n", "runs.jsonl:1: not a bench run line"},
    {"negative variables", first_with("variables", "-3") + "\n", "runs.jsonl:1: not a bench run line"},
    {"fractional job", second + "\n" + first_with("job", "0.5") + "\n", "runs.jsonl:2: not a bench run line"},
    {"exit status beyond int", first_with("exit_status", "4294967296") + "\n", "runs.jsonl:1: not a bench run line"},
    {"ratio beyond 32 bits", first_with("ratio_milli", "4294967296") + "\n", "runs.jsonl:1: not a bench run line"},
    // A job's difficulty as the generator has it.
    {"no variables", first_with("variables", "0") + "\n", "runs.jsonl:1: variables 0 is no bench difficulty"},
    {"beyond the generator", first_with("variables", "2147483647") + "\n",
     "runs.jsonl:1: variables 2147483647 is no bench difficulty"},
    {"variables edited", first_with("variables", "6") + "\n",
     "runs.jsonl:1: 15 clauses, but variables 6 at ratio-milli 3000 give 18"},
    {"ratio edited", first_with("ratio_milli", "4000") + "\n",
     "runs.jsonl:1: 15 clauses, but variables 5 at ratio-milli 4000 give 20"},
};

class LinesFileRefused : public testing::TestWithParam<BadFile> {};

TEST_P(LinesFileRefused, NamingTheLine) {
  try {
    host::read_lines_file(GetParam().text, "runs.jsonl");
    ADD_FAILURE() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(GetParam().message, 0), 0u) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinesFileRefused, testing::ValuesIn(bad_files), satrun_test::CaseName());

class LinesFileOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string. Each test
    // gets a directory of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "satrun-lines-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = (dir_ / "runs.jsonl").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the whole text is in the file
  // before the next call reads it.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(LinesFileOnDisk, IsPutInJobOrderKeepingEveryLineAndItsPermissions) {
  write(line_of(2) + "\n" + line_of(0) + "\n" + line_of(3) + "\n" + line_of(1) + "\n");
  // The mode is set outright so that the check below does not depend on the umask, and so that a
  // replacement file has to take it over.
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  host::put_in_job_order(path_);
  EXPECT_EQ(read(), line_of(0) + "\n" + line_of(1) + "\n" + line_of(2) + "\n" + line_of(3) + "\n");
  EXPECT_EQ(std::filesystem::status(path_).permissions(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write |
                                                              std::filesystem::perms::group_read);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(LinesFileOnDisk, InJobOrderAlreadyIsLeftAlone) {
  // The blank line would vanish if the file were rebuilt from its runs alone; the write time below
  // also catches a rewrite with the same bytes.
  const std::string text = line_of(0) + "\n\n" + line_of(1) + "\n";
  write(text);
  const auto written = std::filesystem::last_write_time(path_);
  host::put_in_job_order(path_);
  EXPECT_EQ(read(), text);
  EXPECT_EQ(std::filesystem::last_write_time(path_), written);
}

// What a bench killed in its reordering left: removed once its process is
// gone, kept while it runs; other files beside it are never touched.
TEST_F(LinesFileOnDisk, StaleSortingFilesAreRemoved) {
  write(line_of(0) + "\n");
  // Yields the number of a process that has certainly ended. The child leaves through _exit so
  // that it runs none of the test program's exit handlers, and waitpid reaps it, since an unreaped
  // child still holds its number.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string stale = ".runs.jsonl.sorting-" + std::to_string(gone);
  // One name for each reason to keep a file: its process (this test) still runs, its ending is not
  // a process number, or it belongs to another lines file.
  const std::vector<std::string> kept = {".runs.jsonl.sorting-" + std::to_string(getpid()), ".runs.jsonl.sorting-x1",
                                         ".other.jsonl.sorting-" + std::to_string(gone)};
  for (const std::string& name : kept) std::ofstream(dir_ / name) << "kept";
  std::ofstream(dir_ / stale) << "stale";
  EXPECT_EQ(host::remove_stale_sorting_files(path_), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / stale));
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
  EXPECT_EQ(read(), line_of(0) + "\n");
}

// Leaves the grid and the result at their defaults; the difficulty and its clause count must
// agree, because the reader checks them.
host::BenchRun run_of(uint64_t job) {
  host::BenchRun run;
  run.job.index = job;
  run.job.variables = 5;
  run.job.ratio_milli = 3000;
  run.clauses = host::generated_clause_count(5, 3000);
  run.completed = true;
  return run;
}

TEST(BenchLinesIntoAFile, ComeAsTheRunsFinishAndAreTakenInJobOrder) {
  std::ostringstream out;
  host::BenchLineWriter lines(out, 3, host::LineOrder::finish);
  lines.finish(2, run_of(2));
  // In finish order the line of job 2 is out at once, although jobs 0 and 1 have not reported.
  EXPECT_EQ(host::read_lines_file(out.str(), "out").runs.size(), 1u);
  lines.finish(0, std::nullopt);  // stopped by an interruption: no line
  lines.finish(1, run_of(1));
  lines.write_rest();
  const host::LinesFile file = host::read_lines_file(out.str(), "out");
  ASSERT_EQ(file.runs.size(), 2u);
  EXPECT_EQ(file.runs[0].run.job.index, 2u);
  EXPECT_EQ(file.runs[1].run.job.index, 1u);
  EXPECT_FALSE(file.unfinished_line);
  const std::vector<host::BenchRun> runs = lines.take_runs();
  ASSERT_EQ(runs.size(), 2u);
  // take_runs goes by job number whatever the order of the lines: the file holds 2 then 1, the
  // runs come back as 1 then 2, and the stopped job 0 is left out.
  EXPECT_EQ(runs[0].job.index, 1u);
  EXPECT_EQ(runs[1].job.index, 2u);
}

}  // namespace
