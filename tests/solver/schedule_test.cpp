/*
 * Pins the figures that steer the search to exact values. One half turns a formula's size into a
 * flip budget, an adjustment interval and a reset threshold, by way of the clause ratio and the
 * mean clause length. The other feeds unsatisfied counts to adjust_noise, which moves the noise
 * and stores the count for the next call. Doubles are compared with ==, so a reordering of the
 * arithmetic that shifts the last bit fails here.
 */
#include "algorithms/satisfiability/native_sat/schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "solver_test_support.h"

namespace native_sat {
namespace {

using solver_test::PrintTo;

struct ScheduleCase {
  const char* name;
  uint64_t n;
  uint64_t m;
  uint64_t literal_total;
  uint64_t max_flips;
  uint64_t adjust_interval;
  // The two rows under ratio 3 fit 0.2 - (3 - ratio) / 60: 150 / 100 = 1.5 gives 0.175, and 55 /
  // 20 = 2.75 gives 0.195833.
  double reset_threshold;
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, MatchesWorkedFigures) {
  const ScheduleCase& c = GetParam();
  const SearchSchedule schedule =
      build_search_schedule(c.n, clause_ratio_of(c.n, c.m), mean_clause_length_of(c.literal_total, c.m));
  EXPECT_EQ(schedule.max_flips, c.max_flips);
  EXPECT_EQ(schedule.adjust_interval, c.adjust_interval);
  EXPECT_EQ(schedule.reset_threshold, c.reset_threshold);
}

// Ratio 3 or less keeps the logarithmic factor at 1, so the interval shows
// size_weight alone: 50 up to 80,000 variables, 25 from 120,000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Schedule,
    ::testing::Values(ScheduleCase{"HundredThousandAtRatio4_2", 100000, 420000, 1260000, 48241013, 50, 0.2},
                      ScheduleCase{"FiftyThousandAtRatio4_2", 50000, 210000, 630000, 48242232, 66, 0.2},
                      ScheduleCase{"TwoHundredThousandAtRatio4_27", 200000, 854000, 2562000, 48211063, 33, 0.2},
                      ScheduleCase{"SmallSimplifiedFormula", 20, 55, 163, 48843767, 50, 0.19583333333333333},
                      ScheduleCase{"SizeWeightZeroAt80000", 80000, 240000, 720000, 48730384, 50, 0.2},
                      ScheduleCase{"SizeWeightStartsAbove80000", 80001, 240003, 720009, 48730384, 49, 0.2},
                      ScheduleCase{"HalfWeightAt100000", 100000, 300000, 900000, 48729974, 37, 0.2},
                      ScheduleCase{"FullWeightAt120000", 120000, 360000, 1080000, 48729603, 25, 0.2},
                      ScheduleCase{"FullWeightBeyond120000", 1000000, 3000000, 9000000, 48721578, 25, 0.2},
                      ScheduleCase{"LowRatioLowersThreshold", 100, 150, 450, 49358698, 50, 0.175}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Schedule, EmptyFormulaHasNoBudget) {
  // With no clauses the mean length is 0 literals over 0 clauses, and that zero denominator must
  // still lead to a budget of 0.
  const SearchSchedule schedule = build_search_schedule(20, clause_ratio_of(20, 0), mean_clause_length_of(0, 0));
  EXPECT_EQ(schedule.max_flips, 0u);
}

// Casting a negative, NaN or too large double to uint64_t is undefined in C++, so such input has
// to be caught before the cast. 2^64 is the first value out of range; the last case is the largest
// double below it, 2^64 - 2048, which must convert exactly.
TEST(Schedule, SaturatingConversion) {
  EXPECT_EQ(saturating_count(-1.0), 0u);
  EXPECT_EQ(saturating_count(std::nan("")), 0u);
  EXPECT_EQ(saturating_count(2.9), 2u);
  EXPECT_EQ(saturating_count(0x1.0p64), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_count(std::numeric_limits<double>::infinity()), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_count(0x1.fffffffffffffp63), 0xfffffffffffff800u);
}

struct ControllerCase {
  const char* name;
  double noise;
  uint64_t last;
  uint64_t current;
  double reset_threshold;
  double expected_noise;
};

class Controller : public ::testing::TestWithParam<ControllerCase> {};

TEST_P(Controller, RetunesNoise) {
  const ControllerCase& c = GetParam();
  NoiseController controller;
  controller.noise = c.noise;
  controller.last_unsat_count = c.last;
  adjust_noise(controller, c.reset_threshold, c.current);
  EXPECT_EQ(controller.noise, c.expected_noise);
  EXPECT_EQ(controller.last_unsat_count, c.current);
}

INSTANTIATE_TEST_SUITE_P(Cases, Controller,
                         ::testing::Values(ControllerCase{"LargeDropSnapsBack", 0.8, 100, 70, 0.2, 0.52},
                                           ControllerCase{"DropToZeroSnapsBack", 0.9, 5, 0, 0.2, 0.52},
                                           ControllerCase{"DropEqualToThresholdDecays", 0.7, 100, 80, 0.2,
                                                          0.6639999999999999},
                                           ControllerCase{"SmallDropDecays", 0.6, 100, 99, 0.2, 0.584},
                                           ControllerCase{"DecayFromBaseStaysAtBase", 0.52, 10, 9, 0.2, 0.52},
                                           ControllerCase{"NoChangeKeepsNoise", 0.61, 40, 40, 0.2, 0.61},
                                           ControllerCase{"RiseIsProportional", 0.52, 100, 110, 0.2, 0.5225},
                                           ControllerCase{"RiseFromEmptyListIsFull", 0.52, 0, 3, 0.2, 0.545},
                                           ControllerCase{"RiseIsCappedAtOne", 0.52, 10, 50, 0.2, 0.545},
                                           ControllerCase{"CeilingHolds", 0.89, 10, 20, 0.2, 0.9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Controller, RepeatedDecayApproachesBaseFromAbove) {
  NoiseController controller;
  controller.noise = 0.9;
  auto decay = [&controller] {
    // adjust_noise overwrites this with 999, so without the reset the next call would see no
    // change and leave the noise alone.
    controller.last_unsat_count = 1000;
    adjust_noise(controller, 0.2, 999);
  };
  double previous = controller.noise;
  for (int i = 0; i < 155; ++i) {
    decay();
    EXPECT_LT(controller.noise, previous);
    EXPECT_GT(controller.noise, 0.52);
    previous = controller.noise;
  }
  decay();
  EXPECT_EQ(controller.noise, 0.5200000000000002);
  // This close to the base, a fifth of the gap is less than half a unit in the last place, so
  // rounding holds the noise just above 0.52 for good.
  for (int i = 0; i < 100; ++i) decay();
  EXPECT_EQ(controller.noise, 0.5200000000000002);
}

}  // namespace
}  // namespace native_sat
