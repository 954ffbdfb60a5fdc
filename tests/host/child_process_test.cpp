// The child-process unit: how a child ended, what it wrote, the time limit,
// an interruption of the caller, and that nothing of the child outlives it.
#include "host/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/host/case_name.h"

namespace {

using host::ChildLimits;
using host::ChildResult;
using host::ChildStop;
using host::ChildTask;
using host::run_child;

ChildTask shell(const std::string& script) { return {{"sh", "-c", script}, {}, {}}; }
ChildTask function(std::function<int(int)> body) { return {{}, std::move(body), {}}; }

struct Ending {
  const char* name;
  friend void PrintTo(const Ending& row, std::ostream* out) { *out << row.name; }
  ChildTask task;
  bool exited;
  int exit_status;
  int signal;
};

const Ending endings[] = {
    {"program exits 0", shell("exit 0"), true, 0, 0},
    {"program exits 87", shell("exit 87"), true, 87, 0},
    {"program ends by SIGSEGV", shell("kill -SEGV $$"), false, -1, SIGSEGV},
    {"function returns 3", function([](int) { return 3; }), true, 3, 0},
    {"function calls exit 87", function([](int) -> int { std::exit(87); }), true, 87, 0},
    // A sanitizer's own handler would turn the signal into its report.
    {"function ends by SIGSEGV", function([](int) {
       signal(SIGSEGV, SIG_DFL);
       return raise(SIGSEGV);
     }),
     false, -1, SIGSEGV},
    {"function ends by SIGABRT", function([](int) -> int { std::abort(); }), false, -1, SIGABRT},
};

class ChildEnding : public testing::TestWithParam<Ending> {};

TEST_P(ChildEnding, IsReportedAsItHappened) {
  const ChildResult result = run_child(GetParam().task);
  ASSERT_TRUE(result.started) << result.start_error;
  EXPECT_EQ(result.exited, GetParam().exited);
  EXPECT_EQ(result.exit_status, GetParam().exit_status);
  EXPECT_EQ(result.signal, GetParam().signal);
  EXPECT_EQ(result.stopped_by, ChildStop::none);
}

INSTANTIATE_TEST_SUITE_P(Ways, ChildEnding, testing::ValuesIn(endings), satrun_test::CaseName());

// A file that no one may run.
std::string plain_file() {
  const std::string path = testing::TempDir() + "child_plain_file";
  std::ofstream(path) << "not a program\n";
  return path;
}

struct Unstartable {
  const char* name;
  friend void PrintTo(const Unstartable& row, std::ostream* out) { *out << row.name; }
  std::string program;  // empty: a plain file the test makes
  const char* reason;
};

const Unstartable unstartables[] = {
    {"missing path", "/nonexistent/program", "No such file or directory"},
    {"name not in PATH", "no-such-program-anywhere", "No such file or directory"},
    {"not executable", "", "Permission denied"},
};

class ChildUnstartable : public testing::TestWithParam<Unstartable> {};

TEST_P(ChildUnstartable, IsNamedWithTheReason) {
  const std::string program = GetParam().program.empty() ? plain_file() : GetParam().program;
  const ChildResult result = run_child({{program}, {}, {}});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.start_error, "cannot start " + program + ": " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Programs, ChildUnstartable, testing::ValuesIn(unstartables), satrun_test::CaseName());

TEST(ChildProcess, GivesTheChildItsInputFile) {
  const std::string path = testing::TempDir() + "child_input";
  std::ofstream(path) << "p cnf 1 1\n";
  ChildTask task = shell("cat");
  task.input_path = path;
  EXPECT_EQ(run_child(task).output, "p cnf 1 1\n");
  EXPECT_EQ(run_child(shell("cat")).output, "");
}

TEST(ChildProcess, CapturesOutputErrorsAndTheResultChannelApart) {
  const ChildResult result = run_child(function([](int results) {
                                         std::printf("\nRuntime signature: 42\n");
                                         std::fprintf(stderr, "a message\n");
                                         host::write_all(results, "saved", 5);
                                         return 0;
                                       }),
                                       {.capture_errors = true});
  EXPECT_EQ(result.output, "\nRuntime signature: 42\n");
  EXPECT_EQ(result.errors, "a message\n");
  EXPECT_EQ(result.results, "saved");
}

// More than a pipe holds, so the child blocks unless it is read while it runs.
TEST(ChildProcess, ReadsOutputLargerThanAPipeWhileTheChildRuns) {
  constexpr std::size_t size = 1 << 20;
  const ChildResult result = run_child(function([](int results) {
    const std::string block(size, 'x');
    host::write_all(STDOUT_FILENO, block.data(), block.size());
    host::write_all(results, block.data(), block.size());
    return 0;
  }));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output.size(), size);
  EXPECT_EQ(result.results.size(), size);
}

// Only the end of a long standard error is kept; its last line survives.
TEST(ChildProcess, KeepsTheTailOfALongStandardError) {
  const ChildResult result = run_child(function([](int) {
                                         for (int i = 0; i < 10000; ++i) std::fprintf(stderr, "line %d\n", i);
                                         return 0;
                                       }),
                                       {.capture_errors = true});
  EXPECT_EQ(result.errors.size(), 4096u);
  EXPECT_EQ(result.errors.substr(result.errors.size() - 10), "line 9999\n");
}

struct Stop {
  const char* name;
  friend void PrintTo(const Stop& row, std::ostream* out) { *out << row.name; }
  ChildTask task;
  int signal;  // what ended the child
};

const Stop stops[] = {
    {"function that waits", function([](int) { return pause(); }), SIGTERM},
    {"program that waits", shell("exec sleep 30"), SIGTERM},
    {"function that ignores SIGTERM", function([](int) -> int {
       signal(SIGTERM, SIG_IGN);
       for (;;) pause();
     }),
     SIGKILL},
};

class ChildTimeLimit : public testing::TestWithParam<Stop> {};

TEST_P(ChildTimeLimit, StopsTheChild) {
  const ChildResult result = run_child(GetParam().task, {.time_limit_seconds = 0.1, .grace_seconds = 0.1});
  EXPECT_EQ(result.stopped_by, ChildStop::time_limit);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, GetParam().signal);
  EXPECT_GE(result.seconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Children, ChildTimeLimit, testing::ValuesIn(stops), satrun_test::CaseName());

// What the child wrote before the limit stopped it is kept.
TEST(ChildProcess, KeepsWhatAStoppedChildWrote) {
  const ChildResult result = run_child(function([](int results) {
                                         host::write_all(results, "first save", 10);
                                         std::printf("partial\n");
                                         std::fflush(stdout);
                                         return pause();
                                       }),
                                       {.time_limit_seconds = 0.1});
  EXPECT_EQ(result.stopped_by, ChildStop::time_limit);
  EXPECT_EQ(result.results, "first save");
  EXPECT_EQ(result.output, "partial\n");
}

bool process_is_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] != 'Z';
}

// A killed process needs a moment to go; this waits for it, for at most
// ten seconds.
bool process_goes_away(pid_t pid) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (!process_is_running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The descendant keeps the output stream open after the child ended; the
// run still ends with the child, and the descendant goes with it.
TEST(ChildProcess, EndsWithTheChildAndTakesItsDescendantsAlong) {
  const ChildResult result = run_child(shell("sleep 30 & echo $!"));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  const pid_t descendant = std::stoi(result.output);
  EXPECT_TRUE(process_goes_away(descendant)) << descendant;
}

// A caller that dies without stopping its child (killed outright) takes
// the child along: the child here has a process group of its own, which
// the stop of its caller's group does not reach.
TEST(ChildProcess, EndsWithACallerThatDies) {
  const std::string pid_file = testing::TempDir() + "child_of_a_dying_caller";
  std::remove(pid_file.c_str());
  const ChildResult caller = run_child(function([&pid_file](int) {
                                         run_child(shell("echo $$ > '" + pid_file + "'; exec sleep 30"));
                                         return 0;
                                       }),
                                       {.time_limit_seconds = 0.3, .grace_seconds = 0.1});
  EXPECT_EQ(caller.stopped_by, ChildStop::time_limit);
  std::ifstream file(pid_file);
  pid_t child = 0;
  ASSERT_TRUE(file >> child) << "the caller's child never started";
  EXPECT_TRUE(process_goes_away(child)) << child;
}

TEST(ChildProcess, MeasuresThePeakResidentMemoryOfTheChild) {
  constexpr std::size_t size = 64 << 20;
  const ChildResult small = run_child(function([](int) { return 0; }));
  const ChildResult large = run_child(function([](int) {
    std::vector<char> block(size);
    for (std::size_t at = 0; at < block.size(); at += 4096) block[at] = 1;
    return static_cast<int>(block[size / 2]) - 1;
  }));
  ASSERT_EQ(large.exit_status, 0);
  EXPECT_GT(small.peak_resident_bytes, 0);
  EXPECT_GE(large.peak_resident_bytes, small.peak_resident_bytes + static_cast<int64_t>(size) / 2);
}

// The processor time counts the child's work and leaves out its waiting:
// one child computes for 0.2 s of processor time, the other sleeps as long.
TEST(ChildProcess, MeasuresTheProcessorTimeOfTheChild) {
  const ChildResult working = run_child(function([](int) {
    timespec now{};
    do clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    while (now.tv_sec == 0 && now.tv_nsec < 200'000'000);
    return 0;
  }));
  const ChildResult sleeping = run_child(function([](int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
  }));
  ASSERT_EQ(working.exit_status, 0);
  ASSERT_EQ(sleeping.exit_status, 0);
  EXPECT_GE(working.processor_seconds, 0.2);
  EXPECT_LT(sleeping.processor_seconds, working.processor_seconds / 2);
  EXPECT_GE(sleeping.seconds, 0.2);
}

// In a child of its own, since an interruption is process-wide: that child
// watches interruptions and runs a grandchild that interrupts it, then
// reports what run_child made of it.
TEST(ChildProcess, AnInterruptionStopsTheChildAndIsReported) {
  const ChildResult outer = run_child(function([](int results) {
    host::watch_interrupts();
    const ChildResult inner = run_child(function([](int inner_results) {
      host::write_all(inner_results, "before", 6);
      kill(getppid(), SIGINT);
      return pause();
    }));
    const std::string facts = std::to_string(static_cast<int>(inner.stopped_by)) + " " + std::to_string(inner.signal) +
                              " " + std::to_string(host::interrupt_signal()) + " " + inner.results;
    host::write_all(results, facts.data(), facts.size());
    return 0;
  }));
  ASSERT_EQ(outer.exit_status, 0);
  EXPECT_EQ(outer.results, std::to_string(static_cast<int>(ChildStop::interrupt)) + " " + std::to_string(SIGTERM) +
                               " " + std::to_string(SIGINT) + " before");
}

TEST(ChildProcess, NamesSignals) {
  EXPECT_EQ(host::signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_EQ(host::signal_name(SIGKILL), "SIGKILL");
  EXPECT_EQ(host::status_for_signal(SIGINT), 130);
  EXPECT_EQ(host::status_for_signal(SIGTERM), 143);
}

}  // namespace
