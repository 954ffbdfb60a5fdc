// Runtime behaviour of the metering, observed through a small metered probe
// library. Every case runs in a child process that loads the probe afresh,
// so each starts from the counters' initial values and may end by fuel
// exhaustion; the child reports figures to the parent through a pipe.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/metering/child_process.h"

// The probe's flip loop state, declared as the probe declares it (at global
// scope, so that a call through the probe's function type is well typed).
struct FlipLoopState {
  const int32_t* literals;
  uint64_t clause_count;
  const uint32_t* occurrence_start;
  const uint32_t* occurrences;
  uint8_t* assignment;
  uint32_t* true_counts;
};

namespace {

using metering_test::ChildOutcome;
using metering_test::ends_with;
using metering_test::exhaustion_line;
using metering_test::Report;

struct Probe {
  void* handle;
  int64_t* fuel_remaining;
  uint64_t* runtime_signature;
  int64_t* curr_memory_usage;
  int64_t* total_memory_usage;
  int64_t* max_memory_usage;
  uint64_t (*fixed_work)(uint64_t);
  void (*nothing)();
  void* (*allocate)(uint64_t, uint64_t);
  void* (*allocate_zeroed)(uint64_t, uint64_t);
  void* (*reallocate)(void*, uint64_t, uint64_t, uint64_t);
  void (*release)(void*, uint64_t, uint64_t);
  uint64_t (*empty_array)();
  int (*unwind)(int);
  uint64_t (*flip_loop)(FlipLoopState*, uint64_t, uint64_t);
};

// Runs `steps` steps of the probe's flip loop on a fresh formula of one
// clause: a loop that calls nothing, so it charges all of its steps at its
// one commit.
uint64_t run_flip_loop(const Probe& probe, uint64_t steps) {
  static const int32_t literals[3] = {1, -2, 3};
  static const uint32_t occurrence_start[4] = {0, 1, 2, 3};
  static const uint32_t occurrences[3] = {0, 0, 0};
  uint8_t assignment[3] = {};
  uint32_t true_counts[1] = {1};
  FlipLoopState state{literals, 1, occurrence_start, occurrences, assignment, true_counts};
  return probe.flip_loop(&state, steps, 99);
}

// Steps enough for the loop's single charge to exceed every small offset
// from the most negative budget that the near-minimum cases use.
constexpr uint64_t long_loop_steps = 64;

template <typename T>
T symbol(void* handle, const char* name) {
  void* address = dlsym(handle, name);
  if (address == nullptr) {
    std::fprintf(stderr, "probe lacks %s\n", name);
    _exit(3);
  }
  return reinterpret_cast<T>(address);
}

Probe load_probe(const char* path = METERING_PROBE_PATH) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    _exit(3);
  }
  return {handle,
          symbol<int64_t*>(handle, "__fuel_remaining"),
          symbol<uint64_t*>(handle, "__runtime_signature"),
          symbol<int64_t*>(handle, "__curr_memory_usage"),
          symbol<int64_t*>(handle, "__total_memory_usage"),
          symbol<int64_t*>(handle, "__max_memory_usage"),
          symbol<uint64_t (*)(uint64_t)>(handle, "probe_fixed_work"),
          symbol<void (*)()>(handle, "probe_nothing"),
          symbol<void* (*)(uint64_t, uint64_t)>(handle, "probe_allocate"),
          symbol<void* (*)(uint64_t, uint64_t)>(handle, "probe_allocate_zeroed"),
          symbol<void* (*)(void*, uint64_t, uint64_t, uint64_t)>(handle, "probe_reallocate"),
          symbol<void (*)(void*, uint64_t, uint64_t)>(handle, "probe_release"),
          symbol<uint64_t (*)()>(handle, "probe_empty_array"),
          symbol<int (*)(int)>(handle, "probe_unwind"),
          symbol<uint64_t (*)(FlipLoopState*, uint64_t, uint64_t)>(handle, "probe_flip_loop")};
}

// Runs `body` in a fresh child with the probe loaded.
ChildOutcome run_with_probe(const std::function<void(Probe&, const Report&)>& body,
                            const char* path = METERING_PROBE_PATH) {
  return metering_test::run_in_child([&](const Report& report) {
    Probe probe = load_probe(path);
    body(probe, report);
  });
}

constexpr int64_t ample_budget = int64_t{1} << 40;

// The fuel and the signature constant of one call of probe_fixed_work, and
// the build's initial signature, measured in a child of their own.
struct Calibration {
  int64_t cost;
  uint64_t initial_signature;
  uint64_t block_constant;
  int64_t long_loop_cost;  // of one run_flip_loop(long_loop_steps)
};

const Calibration& calibration() {
  static const Calibration measured = [] {
    const ChildOutcome outcome = run_with_probe([](Probe& probe, const Report& report) {
      *probe.fuel_remaining = ample_budget;
      report(*probe.runtime_signature);
      probe.fixed_work(1);
      report(static_cast<uint64_t>(ample_budget - *probe.fuel_remaining));
      report(*probe.runtime_signature);
      const int64_t before_loop = *probe.fuel_remaining;
      run_flip_loop(probe, long_loop_steps);
      report(static_cast<uint64_t>(before_loop - *probe.fuel_remaining));
    });
    if (outcome.exit_status != 0 || outcome.reports.size() != 4) std::abort();
    return Calibration{static_cast<int64_t>(outcome.reports[1]), outcome.reports[0],
                       outcome.reports[0] ^ outcome.reports[2], static_cast<int64_t>(outcome.reports[3])};
  }();
  return measured;
}

TEST(MeteringCalibration, FixedWorkCostsFuelAndChangesTheSignature) {
  const Calibration& measured = calibration();
  EXPECT_GE(measured.cost, 2);
  EXPECT_NE(measured.initial_signature, 0u);
  EXPECT_NE(measured.block_constant, 0u);
}

struct ExhaustionCase {
  const char* name;
  int64_t budget_in_calls;  // budget = budget_in_calls * cost + budget_extra
  int64_t budget_extra;
  int calls;        // of probe_fixed_work, preceded by three of probe_nothing
  int ending_call;  // the call at which the process ends, 0 for none
};

// Test listings name a row by its name, not by its bytes.
void PrintTo(const ExhaustionCase& row, std::ostream* out) { *out << row.name; }

class FuelExhaustion : public testing::TestWithParam<ExhaustionCase> {};

TEST_P(FuelExhaustion, EndsAtTheOverdrawingCommitWithTheSignatureLine) {
  const ExhaustionCase& row = GetParam();
  const Calibration& measured = calibration();
  const int64_t budget = row.budget_in_calls * measured.cost + row.budget_extra;
  const ChildOutcome outcome = run_with_probe([&](Probe& probe, const Report& report) {
    *probe.fuel_remaining = budget;
    for (int i = 0; i < 3; ++i) probe.nothing();
    for (int call = 1; call <= row.calls; ++call) probe.fixed_work(call);
    report(static_cast<uint64_t>(*probe.fuel_remaining));
  });
  if (row.ending_call == 0) {
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.standard_output, "");
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(static_cast<int64_t>(outcome.reports[0]), budget - row.calls * measured.cost);
    return;
  }
  EXPECT_EQ(outcome.exit_status, 87);
  EXPECT_TRUE(outcome.reports.empty());
  // The global signature before the ending call's own block is folded in.
  const int committed_calls = row.ending_call - 1;
  const uint64_t printed = measured.initial_signature ^ (committed_calls % 2 == 1 ? measured.block_constant : 0);
  EXPECT_TRUE(ends_with(outcome.standard_output, exhaustion_line(printed))) << "output: " << outcome.standard_output;
}

INSTANTIATE_TEST_SUITE_P(Budgets, FuelExhaustion,
                         testing::Values(ExhaustionCase{"overdrawn_on_the_second_call", 1, 1, 4, 2},
                                         ExhaustionCase{"overdrawn_on_the_third_call", 2, 1, 4, 3},
                                         ExhaustionCase{"used_exactly_to_zero_goes_on", 2, 0, 2, 0},
                                         ExhaustionCase{"zero_remainder_ends_at_the_next_commit_with_cost", 2, 0, 3, 3},
                                         ExhaustionCase{"zero_budget_ends_at_the_first_commit_with_cost", 0, 0, 2, 1},
                                         ExhaustionCase{"negative_budget_ends_at_the_first_commit_with_cost", -1, 0, 2,
                                                        1},
                                         ExhaustionCase{"commits_with_nothing_pending_never_end", -1, 0, 0, 0}),
                         [](const testing::TestParamInfo<ExhaustionCase>& info) { return info.param.name; });

struct NearMinimumCase {
  const char* name;
  int64_t offset_in_loop_charges;  // budget = INT64_MIN + this * the loop's charge
  int64_t offset_extra;            //   + this
};

// Test listings name a row by its name, not by its bytes.
void PrintTo(const NearMinimumCase& row, std::ostream* out) { *out << row.name; }

// What the child's exit handler reports: the counter as exhaustion left it.
const Report* report_at_exit = nullptr;
const Probe* probe_at_exit = nullptr;

class FuelNearTheMinimum : public testing::TestWithParam<NearMinimumCase> {};

// A budget so negative that subtracting the first charge wraps round must
// still end the run at that first commit, and the counter keeps the wrapped
// difference.
TEST_P(FuelNearTheMinimum, EndsAtTheFirstCommitAndKeepsTheWrappedDifference) {
  const NearMinimumCase& row = GetParam();
  const Calibration& measured = calibration();
  ASSERT_GT(measured.long_loop_cost, 62) << "the loop must charge more than every offset";
  const uint64_t budget =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::min()) +
      static_cast<uint64_t>(row.offset_in_loop_charges * measured.long_loop_cost + row.offset_extra);
  const ChildOutcome outcome = run_with_probe([&](Probe& probe, const Report& report) {
    report_at_exit = &report;
    probe_at_exit = &probe;
    std::atexit([] { (*report_at_exit)(static_cast<uint64_t>(*probe_at_exit->fuel_remaining)); });
    *probe.fuel_remaining = static_cast<int64_t>(budget);
    run_flip_loop(probe, long_loop_steps);
    report(0);  // not reached: the run must end at the loop's commit
  });
  EXPECT_EQ(outcome.exit_status, 87);
  EXPECT_EQ(outcome.standard_output, exhaustion_line(measured.initial_signature));
  ASSERT_EQ(outcome.reports.size(), 1u) << "one report, from the exit handler";
  EXPECT_EQ(outcome.reports[0], budget - static_cast<uint64_t>(measured.long_loop_cost));
}

INSTANTIATE_TEST_SUITE_P(Budgets, FuelNearTheMinimum,
                         testing::Values(NearMinimumCase{"most_negative", 0, 0},
                                         NearMinimumCase{"most_negative_plus_61", 0, 61},
                                         NearMinimumCase{"most_negative_plus_62", 0, 62},
                                         NearMinimumCase{"one_short_of_the_charge_above_the_minimum", 1, -1},
                                         NearMinimumCase{"the_charge_above_the_minimum_lands_on_it", 1, 0}),
                         [](const testing::TestParamInfo<NearMinimumCase>& info) { return info.param.name; });

// Exit runs the process's exit handlers; metered code among them commits
// with the budget still overdrawn, which must neither report a second time
// nor call exit again.
Probe* probe_for_exit_handler = nullptr;

TEST(FuelExhaustionAtExit, MeteredExitHandlersDoNotReportAgain) {
  const Calibration& measured = calibration();
  const ChildOutcome outcome = run_with_probe([](Probe& probe, const Report&) {
    probe_for_exit_handler = &probe;
    std::atexit([] { probe_for_exit_handler->fixed_work(7); });
    *probe.fuel_remaining = 0;
    probe.fixed_work(1);
  });
  EXPECT_EQ(outcome.exit_status, 87);
  EXPECT_EQ(outcome.standard_output, exhaustion_line(measured.initial_signature));
}

TEST(MeteringSignature, FollowsTheParityOfExecutedBlocks) {
  const Calibration& measured = calibration();
  const ChildOutcome outcome = run_with_probe([](Probe& probe, const Report& report) {
    *probe.fuel_remaining = ample_budget;
    for (int call = 1; call <= 4; ++call) {
      probe.fixed_work(call);
      report(*probe.runtime_signature);
    }
  });
  ASSERT_EQ(outcome.reports.size(), 4u);
  const uint64_t odd = measured.initial_signature ^ measured.block_constant;
  EXPECT_EQ(outcome.reports[0], odd);
  EXPECT_EQ(outcome.reports[1], measured.initial_signature) << "the same block twice cancels";
  EXPECT_EQ(outcome.reports[2], odd);
  EXPECT_EQ(outcome.reports[3], measured.initial_signature);
}

// A fatal error unwinds through metered frames: their cleanups run, the
// catching frame commits everything, and each frame unwound (its blocks,
// its landing pad and the metered personality calls for it) costs the same.
TEST(MeteringUnwinding, EveryUnwoundFrameCostsTheSameFuel) {
  const ChildOutcome outcome = run_with_probe([](Probe& probe, const Report& report) {
    *probe.fuel_remaining = ample_budget;
    for (int depth = 1; depth <= 4; ++depth) {
      const int64_t before = *probe.fuel_remaining;
      report(static_cast<uint64_t>(probe.unwind(depth)));
      report(static_cast<uint64_t>(before - *probe.fuel_remaining));
    }
  });
  ASSERT_EQ(outcome.exit_status, 0);
  ASSERT_EQ(outcome.reports.size(), 8u);
  std::vector<int64_t> fuel;
  for (int depth = 1; depth <= 4; ++depth) {
    EXPECT_EQ(outcome.reports[2 * (depth - 1)], static_cast<uint64_t>(depth + 1)) << "cleanups run at depth " << depth;
    fuel.push_back(static_cast<int64_t>(outcome.reports[2 * (depth - 1) + 1]));
  }
  const int64_t per_frame = fuel[1] - fuel[0];
  EXPECT_GT(per_frame, 0);
  EXPECT_EQ(fuel[2] - fuel[1], per_frame);
  EXPECT_EQ(fuel[3] - fuel[2], per_frame);
}

// The two forms of the pass (pending figures in registers, or every block
// updating the thread-locals) must be indistinguishable from outside: the
// same work leaves the same fuel and the same signature.
TEST(MeteringForms, RegistersAndThreadLocalsGiveTheSameFigures) {
  const auto scenario = [](Probe& probe, const Report& report) {
    *probe.fuel_remaining = ample_budget;
    for (int call = 0; call < 3; ++call) probe.fixed_work(call);
    probe.nothing();
    probe.unwind(3);
    void* block = probe.allocate(64, 8);
    block = probe.reallocate(block, 64, 8, 256);
    probe.release(block, 256, 8);
    report(static_cast<uint64_t>(ample_budget - *probe.fuel_remaining));
    report(*probe.runtime_signature);
  };
  const ChildOutcome in_registers = run_with_probe(scenario);
  const ChildOutcome in_memory = run_with_probe(scenario, METERING_IN_MEMORY_PROBE_PATH);
  ASSERT_EQ(in_registers.reports.size(), 2u);
  EXPECT_GT(in_registers.reports[0], 0u);
  EXPECT_EQ(in_registers.reports, in_memory.reports);
}

struct ThreadCase {
  const char* name;
  int threads;
  int calls_per_thread;
};

// Test listings name a row by its name, not by its bytes.
void PrintTo(const ThreadCase& row, std::ostream* out) { *out << row.name; }

class MeteringThreads : public testing::TestWithParam<ThreadCase> {};

TEST_P(MeteringThreads, ConsumeExactlyTheirWorkAndKeepTheParity) {
  const ThreadCase& row = GetParam();
  const Calibration& measured = calibration();
  const ChildOutcome outcome = run_with_probe([&](Probe& probe, const Report& report) {
    *probe.fuel_remaining = ample_budget;
    std::vector<std::thread> threads;
    for (int t = 0; t < row.threads; ++t)
      threads.emplace_back([&probe, &row] {
        for (int call = 0; call < row.calls_per_thread; ++call) probe.fixed_work(call);
      });
    for (std::thread& thread : threads) thread.join();
    report(static_cast<uint64_t>(ample_budget - *probe.fuel_remaining));
    report(*probe.runtime_signature);
  });
  ASSERT_EQ(outcome.reports.size(), 2u);
  const int64_t calls = int64_t{row.threads} * row.calls_per_thread;
  EXPECT_EQ(static_cast<int64_t>(outcome.reports[0]), calls * measured.cost);
  EXPECT_EQ(outcome.reports[1], measured.initial_signature ^ (calls % 2 == 1 ? measured.block_constant : 0));
}

INSTANTIATE_TEST_SUITE_P(Counts, MeteringThreads,
                         testing::Values(ThreadCase{"four_threads_even_calls", 4, 2000},
                                         ThreadCase{"three_threads_odd_calls", 3, 333},
                                         ThreadCase{"eight_threads_one_call_each", 8, 1},
                                         ThreadCase{"thirty_one_threads_odd_calls", 31, 201}),
                         [](const testing::TestParamInfo<ThreadCase>& info) { return info.param.name; });

// One step of a memory case, through the probe's direct allocator calls.
// Blocks are kept in slots so that later steps can grow or release them.
struct MemoryStep {
  enum Kind {
    allocate,
    allocate_zeroed,
    allocate_refused,  // an alignment the host allocator cannot round the size to
    reallocate,
    release,
    host_allocate_block,
    empty_array
  } kind;
  int slot;
  uint64_t size;      // new size for a reallocation
  uint64_t old_size;  // for a reallocation
};

struct MemoryCase {
  const char* name;
  std::vector<MemoryStep> steps;
  int64_t current;
  int64_t total;
  int64_t peak;
};

// Rounding this size up to the alignment overflows, so the host allocator
// returns null without asking the C library; the counters wrap like any
// signed 64-bit sum.
constexpr uint64_t refused_alignment = 8192;
constexpr uint64_t unroundable = ~uint64_t{0} - 4095;

// Test listings name a row by its name, not by its bytes.
void PrintTo(const MemoryCase& row, std::ostream* out) { *out << row.name; }

class MemoryAccounting : public testing::TestWithParam<MemoryCase> {};

extern "C" void* host_allocate(uint64_t size, uint64_t alignment);

TEST_P(MemoryAccounting, CountersFollowEveryAllocationSite) {
  const MemoryCase& row = GetParam();
  const ChildOutcome outcome = run_with_probe([&](Probe& probe, const Report& report) {
    *probe.fuel_remaining = ample_budget;
    void* slots[4] = {};
    for (const MemoryStep& step : row.steps) {
      void*& block = slots[step.slot];
      switch (step.kind) {
        case MemoryStep::allocate: block = probe.allocate(step.size, 8); break;
        case MemoryStep::allocate_zeroed: block = probe.allocate_zeroed(step.size, 8); break;
        case MemoryStep::allocate_refused:
          block = probe.allocate(step.size, refused_alignment);
          if (block != nullptr) _exit(5);
          break;
        case MemoryStep::reallocate: block = probe.reallocate(block, step.old_size, 8, step.size); break;
        case MemoryStep::release: probe.release(block, step.size, 8); break;
        case MemoryStep::host_allocate_block: block = host_allocate(step.size, 8); break;
        case MemoryStep::empty_array: probe.empty_array(); break;
      }
    }
    report(static_cast<uint64_t>(*probe.curr_memory_usage));
    report(static_cast<uint64_t>(*probe.total_memory_usage));
    report(static_cast<uint64_t>(*probe.max_memory_usage));
  });
  ASSERT_EQ(outcome.exit_status, 0);
  ASSERT_EQ(outcome.reports.size(), 3u);
  EXPECT_EQ(static_cast<int64_t>(outcome.reports[0]), row.current) << "current";
  EXPECT_EQ(static_cast<int64_t>(outcome.reports[1]), row.total) << "total";
  EXPECT_EQ(static_cast<int64_t>(outcome.reports[2]), row.peak) << "peak";
}

using S = MemoryStep;
constexpr uint64_t n = 100;
constexpr uint64_t m = 40;

INSTANTIATE_TEST_SUITE_P(
    Sites, MemoryAccounting,
    testing::Values(
        MemoryCase{"one_allocation_leaves_the_peak_at_zero", {{S::allocate, 0, n, 0}}, n, n, 0},
        MemoryCase{"zeroed_allocation_counts_alike", {{S::allocate_zeroed, 0, n, 0}}, n, n, 0},
        MemoryCase{"second_allocation_raises_the_peak_to_the_first",
                   {{S::allocate, 0, n, 0}, {S::allocate, 1, m, 0}},
                   n + m,
                   n + m,
                   n},
        // The peak takes the usage before each allocation's bytes: a block
        // released before the next allocation never reaches it.
        MemoryCase{"block_released_before_the_next_allocation_misses_the_peak",
                   {{S::allocate, 0, n, 0}, {S::release, 0, n, 0}, {S::allocate, 1, m, 0}},
                   m,
                   n + m,
                   0},
        MemoryCase{"peak_never_includes_the_latest_allocation",
                   {{S::allocate, 0, n, 0}, {S::allocate, 1, m, 0}, {S::release, 0, n, 0}, {S::allocate, 2, m, 0}},
                   2 * m,
                   n + 2 * m,
                   n},
        MemoryCase{"growth_counts_the_difference", {{S::allocate, 0, m, 0}, {S::reallocate, 0, n, m}}, n, n, m},
        MemoryCase{"shrinking_leaves_the_total", {{S::allocate, 0, n, 0}, {S::reallocate, 0, m, n}}, m, n, n},
        MemoryCase{"releasing_a_host_block_goes_below_zero",
                   {{S::host_allocate_block, 0, n, 0}, {S::release, 0, n, 0}},
                   -int64_t{n},
                   0,
                   0},
        MemoryCase{"failed_allocation_stays_counted",
                   {{S::allocate, 0, n, 0}, {S::allocate_refused, 1, unroundable, 0}},
                   static_cast<int64_t>(n + unroundable),
                   static_cast<int64_t>(n + unroundable),
                   n},
        MemoryCase{"an_array_without_elements_allocates_nothing",
                   {{S::allocate, 0, n, 0}, {S::empty_array, 0, 0, 0}},
                   n,
                   n,
                   0}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

}  // namespace
