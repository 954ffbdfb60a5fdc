// satrun with one of its other outputs blocked: a FIFO given as bench
// --output or --plot whose reader has stopped reading, or standard error on
// a pipe nobody reads. SIGINT and SIGTERM still end the bench, within a few
// seconds and with the signal's status; and a FIFO's reader sees a single
// writer from the bench's start to its end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"
#include "tests/host/started_satrun.h"

namespace {

using satrun_test::eventually;
using satrun_test::open_file;
using satrun_test::PipeEnds;
using satrun_test::Scratch;
using satrun_test::Started;

// Writes to `fd` (non-blocking) until the pipe behind it is full.
void fill_pipe(int fd) {
  const std::string page(4096, 'x');
  while (write(fd, page.data(), page.size()) > 0) {
  }
}

std::size_t lines_in(const std::string& path) {
  const std::string text = satrun_test::slurp(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

enum class Blocked { fifo, standard_error };

struct BlockedOutput {
  const char* name;
  friend void PrintTo(const BlockedOutput& row, std::ostream* out) { *out << row.name; }
  // "FIFO" and "LINES" stand for a FIFO and a regular file in the scratch
  // folder.
  std::vector<std::string> arguments;
  Blocked blocked;
  // Whether the blocked output is full before satrun starts; otherwise
  // satrun fills it itself (400 runs give some 600 KB of lines).
  bool full_from_the_start;
  int signal;
};

const std::vector<std::string> four_runs = {"bench", "--seeds", "0..3", "--variables", "5", "--ratio-milli", "1000"};
const std::vector<std::string> many_runs = {"bench", "--seeds", "0..399", "--variables", "5", "--ratio-milli", "1000"};

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

const BlockedOutput blocked_outputs[] = {
    {"output_fifo_sigint", with(many_runs, {"-q", "--output", "FIFO"}), Blocked::fifo, false, SIGINT},
    {"output_fifo_sigterm", with(many_runs, {"-q", "--output", "FIFO"}), Blocked::fifo, false, SIGTERM},
    {"plot_fifo_sigint", with(four_runs, {"-q", "--output", "LINES", "--plot", "FIFO"}), Blocked::fifo, true, SIGINT},
    {"plot_fifo_sigterm", with(four_runs, {"-q", "--output", "LINES", "--plot", "FIFO"}), Blocked::fifo, true, SIGTERM},
    // The lines go to standard output, the summary to standard error.
    {"standard_error_sigint", four_runs, Blocked::standard_error, true, SIGINT},
    {"standard_error_sigterm", four_runs, Blocked::standard_error, true, SIGTERM},
};

// satrun started on the row's outputs, with the blocked one held by the
// test and never read.
struct BlockedBench {
  explicit BlockedBench(const BlockedOutput& row) {
    EXPECT_EQ(mkfifo(fifo().c_str(), 0600), 0);
    // Opened before satrun so that satrun's open finds a reader.
    fifo_reader = open_file(fifo(), O_RDONLY | O_NONBLOCK);
    if (row.blocked == Blocked::fifo && row.full_from_the_start) {
      const int writer = open_file(fifo(), O_WRONLY | O_NONBLOCK);
      fill_pipe(writer);
      close(writer);
    }
    int errors = open_file(scratch.path("err"), O_WRONLY | O_CREAT | O_TRUNC);
    if (row.blocked == Blocked::standard_error) {
      close(errors);
      errors = error_pipe.ends[1];
      fcntl(errors, F_SETFL, O_NONBLOCK);
      fill_pipe(errors);
      fcntl(errors, F_SETFL, 0);  // satrun gets the descriptor as a shell gives it
    }
    std::vector<std::string> arguments = row.arguments;
    for (std::string& word : arguments) {
      if (word == "FIFO") word = fifo();
      if (word == "LINES") word = lines();
    }
    const int input = open_file("/dev/null", O_RDONLY);
    const int output = open_file(scratch.path("out"), O_WRONLY | O_CREAT | O_TRUNC);
    satrun.emplace(arguments, input, output, errors, satrun_test::StartOptions{});
    close(input);
    close(output);
    if (row.blocked == Blocked::standard_error)
      error_pipe.close_end(1);
    else
      close(errors);
  }
  ~BlockedBench() {
    if (fifo_reader >= 0) close(fifo_reader);
  }

  std::string fifo() const { return scratch.path("fifo"); }
  std::string lines() const { return scratch.path("lines.jsonl"); }
  std::string errors() const { return satrun_test::slurp(scratch.path("err")); }
  // Lines in --output or, without it, on standard output.
  std::size_t lines_written() const { return lines_in(lines()) + lines_in(scratch.path("out")); }
  int fifo_bytes() const {
    int bytes = 0;
    ioctl(fifo_reader, FIONREAD, &bytes);
    return bytes;
  }

  Scratch scratch;
  PipeEnds error_pipe;
  int fifo_reader = -1;
  std::optional<Started> satrun;
};

class SatrunBlockedOutput : public testing::TestWithParam<BlockedOutput> {};

TEST_P(SatrunBlockedOutput, StillEndsOnItsSignal) {
  const BlockedOutput& row = GetParam();
  BlockedBench bench(row);
  Started& satrun = *bench.satrun;
  if (row.full_from_the_start) {
    // The output is full already: satrun waits on it once its four runs
    // have their lines, in the file that is not blocked.
    ASSERT_TRUE(eventually([&] { return bench.lines_written() == 4 || satrun.ended(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  } else {
    // What the FIFO holds stops growing once satrun waits for its reader.
    bool stalled = false;
    for (int before = -1, tries = 0; !stalled && !satrun.ended() && tries < 100; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int now = bench.fifo_bytes();
      stalled = now == before && now > 0;
      before = now;
    }
  }
  ASSERT_FALSE(satrun.ended()) << "status " << satrun.status() << ": " << bench.errors();
  kill(satrun.pid(), row.signal);
  ASSERT_TRUE(eventually([&] { return satrun.ended(); })) << "satrun still waits for its reader";
  EXPECT_EQ(satrun.status(), 128 + row.signal) << bench.errors();
  // Blocked standard error cannot tell; a blocked FIFO is named there.
  if (row.blocked == Blocked::fifo)
    EXPECT_NE(bench.errors().find("while " + bench.fifo() + " was blocked"), std::string::npos) << bench.errors();
}

INSTANTIATE_TEST_SUITE_P(Outputs, SatrunBlockedOutput, testing::ValuesIn(blocked_outputs), satrun_test::CaseName());

// A reader that reads until its writer closes (as `cat FIFO` does) gets the
// whole plot: the bench opens its --plot once, before its first run, and
// closes it after the plot.
TEST(SatrunFifoPlot, AReaderUntilTheEndGetsTheWholePlot) {
  Scratch scratch;
  const std::string fifo = scratch.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string plot;
  std::thread reader([&] {
    const int fd = open_file(fifo, O_RDONLY);
    char piece[4096];
    for (ssize_t got; (got = read(fd, piece, sizeof piece)) > 0;) plot.append(piece, static_cast<std::size_t>(got));
    close(fd);
  });
  const int input = open_file("/dev/null", O_RDONLY);
  const int errors = open_file(scratch.path("err"), O_WRONLY | O_CREAT | O_TRUNC);
  bool ended = false;
  int status = -1;
  {
    Started satrun(with(four_runs, {"-q", "--output", scratch.path("lines.jsonl"), "--plot", fifo}), input, errors,
                   errors, {});
    close(input);
    close(errors);
    ended = eventually([&] { return satrun.ended(); });
    if (ended) status = satrun.status();
  }  // a satrun still waiting for a reader is killed here
  // Should satrun never have opened the FIFO, this lets the reader end.
  const int writer = open_file(fifo, O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  reader.join();
  ASSERT_TRUE(ended) << "satrun waits for a second reader of its --plot";
  EXPECT_EQ(status, 0) << satrun_test::slurp(scratch.path("err"));
  EXPECT_TRUE(plot.rfind("<svg", 0) == 0 || plot.rfind("<?xml", 0) == 0) << plot.substr(0, 80);
  EXPECT_NE(plot.find("</svg>"), std::string::npos) << plot.size() << " bytes";
}

}  // namespace
