// The slices of a bench's grid and the grid's identity: the shards of any
// count partition the grid round-robin, `--shard` reads its text and Slurm's
// array variables strictly, and the digest changes with every input that
// defines the grid and with nothing else.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "host/bench_grid.h"
#include "host/bench_jobs.h"
#include "host/bench_shard.h"
#include "tests/host/case_name.h"

namespace {

using Variables = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so the lookup stays usable after the argument is gone.
// The pointers it returns point into that copy. A name that is not in the map gives nullptr, as
// getenv does for an unset variable, which keeps "not set" distinct from "set to an empty text".
host::Environment environment_of(const Variables& variables) {
  return [variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

struct GoodShard {
  const char* name;
  friend void PrintTo(const GoodShard& row, std::ostream* out) { *out << row.name; }
  // Text given to parse_shard, either I/N or the word slurm; the rows with I/N leave the
  // environment empty.
  std::string text;
  Variables environment;
  uint64_t index, count;
};

// Task 5 of the consecutive ids 3 to 6, so the slice is 5 - 3 = 2 of 4. It must stay defined above
// the two case tables, which copy it while they are initialized in the order of this source.
const Variables array_task = {
    {"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}};

// Takes the map by value, so each row alters a copy and array_task stays as it is. An existing
// entry is overwritten and a new one is added, and calls can be nested to change several
// variables.
Variables with(Variables variables, const std::string& name, const std::string& value) {
  variables[name] = value;
  return variables;
}
Variables without(Variables variables, const std::string& name) {
  variables.erase(name);
  return variables;
}

// The largest count is 2^64 - 1, the top of uint64_t. The slurm rows subtract the minimum from the
// id: 5 - 3 = 2, and 3 - 3 = 0 for the first task. Step 1 with maximum 6 describes ids 3 to 6,
// which are four and so agree with the count.
const GoodShard good_shards[] = {
    {"whole grid", "0/1", {}, 0, 1},
    {"last of three", "2/3", {}, 2, 3},
    {"largest count", "0/18446744073709551615", {}, 0, UINT64_MAX},
    {"slurm task from its minimum", "slurm", array_task, 2, 4},
    {"slurm with step and maximum", "slurm",
     with(with(array_task, "SLURM_ARRAY_TASK_STEP", "1"), "SLURM_ARRAY_TASK_MAX", "6"), 2, 4},
    {"slurm first task", "slurm", with(array_task, "SLURM_ARRAY_TASK_ID", "3"), 0, 4},
};

class ShardText : public testing::TestWithParam<GoodShard> {};

TEST_P(ShardText, NamesTheSlice) {
  const host::BenchShard shard = host::parse_shard(GetParam().text, environment_of(GetParam().environment));
  EXPECT_EQ(shard.index, GetParam().index);
  EXPECT_EQ(shard.count, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShardText, testing::ValuesIn(good_shards), satrun_test::CaseName());

struct BadShard {
  const char* name;
  friend void PrintTo(const BadShard& row, std::ostream* out) { *out << row.name; }
  std::string text;
  Variables environment;
  // Part of the error text that must appear; the words around it are free to change.
  const char* message;
};

// Several rows sit just past a limit. 18446744073709551616 is 2^64, one more than the count can
// hold. Task 7 gives 7 - 3 = 4, which is not below the count 4. In the list of ids, minimum 3 and
// maximum 9 would span seven consecutive ids while the count says 2, so subtracting the minimum
// would not give a task's position.
const BadShard bad_shards[] = {
    {"empty", "", {}, "expected I/N"},
    {"no count", "1", {}, "expected I/N"},
    {"empty count", "1/", {}, "expected I/N"},
    {"index equal to count", "3/3", {}, "must be below N"},
    {"zero count", "0/0", {}, "at least 1"},
    {"negative index", "-1/2", {}, "expected I/N"},
    {"three parts", "1/2/3", {}, "expected I/N"},
    {"blank inside", "1/ 2", {}, "expected I/N"},
    {"count beyond 64 bits", "0/18446744073709551616", {}, "expected I/N"},
    {"another word", "slurmy", {}, "expected I/N"},
    {"slurm without task id", "slurm", without(array_task, "SLURM_ARRAY_TASK_ID"), "SLURM_ARRAY_TASK_ID is not set"},
    {"slurm without minimum", "slurm", without(array_task, "SLURM_ARRAY_TASK_MIN"), "SLURM_ARRAY_TASK_MIN is not set"},
    {"slurm without count", "slurm", without(array_task, "SLURM_ARRAY_TASK_COUNT"),
     "SLURM_ARRAY_TASK_COUNT is not set"},
    {"slurm task id not a number", "slurm", with(array_task, "SLURM_ARRAY_TASK_ID", "5x"),
     "SLURM_ARRAY_TASK_ID is not an integer: '5x'"},
    {"slurm negative count", "slurm", with(array_task, "SLURM_ARRAY_TASK_COUNT", "-4"),
     "SLURM_ARRAY_TASK_COUNT is not an integer"},
    {"slurm task below minimum", "slurm", with(array_task, "SLURM_ARRAY_TASK_ID", "2"), "below SLURM_ARRAY_TASK_MIN"},
    {"slurm task past count", "slurm", with(array_task, "SLURM_ARRAY_TASK_ID", "7"),
     "not below SLURM_ARRAY_TASK_COUNT"},
    {"slurm zero count", "slurm", with(array_task, "SLURM_ARRAY_TASK_COUNT", "0"), "SLURM_ARRAY_TASK_COUNT is 0"},
    {"slurm stepped array", "slurm", with(array_task, "SLURM_ARRAY_TASK_STEP", "2"), "SLURM_ARRAY_TASK_STEP is 2"},
    {"slurm list of ids", "slurm", with(with(array_task, "SLURM_ARRAY_TASK_MAX", "9"), "SLURM_ARRAY_TASK_COUNT", "2"),
     "must be consecutive"},
};

class ShardTextRefused : public testing::TestWithParam<BadShard> {};

// Only std::invalid_argument counts as a refusal here; an exception of another type escapes the
// handler and fails the test. Normal return is reported as "accepted", so a row cannot pass
// without an error.
TEST_P(ShardTextRefused, SayingWhy) {
  try {
    host::parse_shard(GetParam().text, environment_of(GetParam().environment));
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShardTextRefused, testing::ValuesIn(bad_shards), satrun_test::CaseName());

TEST(BenchJobs, AreNumberedInGridOrder) {
  const std::vector<host::BenchJob> jobs = host::make_bench_jobs({{"0..2"}, "10,20", "3000", 2});
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].index, i);
}

// Every job in exactly one shard, shard I holding I, I + N, I + 2N, ...,
// also when there are more shards than jobs.
class ShardsOfAGrid : public testing::TestWithParam<uint64_t> {};

TEST_P(ShardsOfAGrid, PartitionItRoundRobin) {
  const std::vector<host::BenchJob> grid = host::make_bench_jobs({{"0..4"}, "10,20", "3000", 2});
  const uint64_t count = GetParam();
  // A multiset, because a job handed to two shards must show up twice; a plain set would hide the
  // duplicate.
  std::multiset<uint64_t> seen;
  for (uint64_t index = 0; index < count; ++index) {
    const std::vector<host::BenchJob> shard = host::jobs_of_shard(grid, {index, count});
    for (std::size_t k = 0; k < shard.size(); ++k) {
      // The k-th job of a shard is k rounds after its first: shard 2 of 7 holds 2, 9, 16 and so
      // on. This also fixes the order inside the shard.
      EXPECT_EQ(shard[k].index, index + k * count);
      // The index kept in the shard is that of the whole grid, so it can look up the original job;
      // seed and module must match it, not only the number.
      EXPECT_EQ(shard[k].seed_hex, grid[shard[k].index].seed_hex);
      EXPECT_EQ(shard[k].module_index, grid[shard[k].index].module_index);
      seen.insert(shard[k].index);
    }
    // The remainder goes to the lowest shards, one job each. With 20 jobs in 7 shards, 20 / 7 = 2
    // and 20 % 7 = 6, so shards 0 to 5 hold 3 jobs and shard 6 holds 2. With 33 shards the
    // quotient is 0, so shards 0 to 19 hold one job and the others are empty.
    const uint64_t expected = grid.size() / count + (index < grid.size() % count);
    EXPECT_EQ(shard.size(), expected) << index << "/" << count;
  }
  std::multiset<uint64_t> all;
  for (const host::BenchJob& job : grid) all.insert(job.index);
  EXPECT_EQ(seen, all);
}

INSTANTIATE_TEST_SUITE_P(Counts, ShardsOfAGrid, testing::Values(1, 2, 3, 7, 20, 33));

// The inputs of a grid digest, and one change to them per row.
struct GridInputs {
  // These defaults are the baseline grid that every row of grid_changes is compared with.
  std::vector<std::string> seeds = {"0..2"};
  std::string variables = "10,20";
  std::string ratios = "3000";
  std::vector<host::BenchModule> modules = {{"a.so", "0123456789abcdef", "x86_64"}};
  // Without a value, the budget is the module's own.
  std::optional<int64_t> fuel = 1000;
  std::optional<double> time_limit;
};

// The modules enter twice: their number shapes the job list, while their paths and digests reach
// grid_digest through the module list itself. A row that adds a module therefore changes both.
std::string digest_of(const GridInputs& inputs) {
  const std::vector<host::BenchJob> jobs =
      host::make_bench_jobs({inputs.seeds, inputs.variables, inputs.ratios, inputs.modules.size()});
  return host::grid_digest(jobs, inputs.modules, inputs.fuel, inputs.time_limit);
}

struct GridChange {
  const char* name;
  friend void PrintTo(const GridChange& row, std::ostream* out) { *out << row.name; }
  // A plain function pointer, which is enough because the lambdas in the table capture nothing. It
  // edits a fresh GridInputs in place.
  void (*change)(GridInputs&);
  // True when the digest must stay the same in spite of the change.
  bool same_grid;
};

// The first two rows keep the digest: seeds 0, 1, 2 make the same jobs however they are written,
// and the module's target is not part of the identity. Seeds 0, 1, 3 keep the number of jobs, so
// the seed values themselves must count, and 2, 1, 0 shows that order counts too. A path counts as
// spelled: "./a.so" differs from "a.so".
const GridChange grid_changes[] = {
    {"seeds listed one by one",
     [](GridInputs& g) {
       g.seeds = {"0,1", "2"};
     },
     true},
    {"module target", [](GridInputs& g) { g.modules[0].target = "aarch64"; }, true},
    {"another seed", [](GridInputs& g) { g.seeds = {"0..1,3"}; }, false},
    {"one seed more", [](GridInputs& g) { g.seeds = {"0..3"}; }, false},
    {"seeds in another order", [](GridInputs& g) { g.seeds = {"2,1,0"}; }, false},
    {"another variable count", [](GridInputs& g) { g.variables = "10,21"; }, false},
    {"another ratio", [](GridInputs& g) { g.ratios = "3001"; }, false},
    {"another module file", [](GridInputs& g) { g.modules[0].digest = "0123456789abcdee"; }, false},
    {"another module path", [](GridInputs& g) { g.modules[0].path = "./a.so"; }, false},
    {"a second module", [](GridInputs& g) { g.modules.push_back(g.modules[0]); }, false},
    {"another budget", [](GridInputs& g) { g.fuel = 1001; }, false},
    {"the module's own budget", [](GridInputs& g) { g.fuel.reset(); }, false},
    {"a time limit", [](GridInputs& g) { g.time_limit = 2.5; }, false},
};

class GridDigest : public testing::TestWithParam<GridChange> {};

TEST_P(GridDigest, ChangesWithWhatDefinesTheGrid) {
  GridInputs changed;
  GetParam().change(changed);
  const std::string before = digest_of(GridInputs{}), after = digest_of(changed);
  // Sixteen lowercase hex digits, that is 64 bits with leading zeros kept.
  ASSERT_EQ(before.size(), 16u);
  EXPECT_EQ(before.find_first_not_of("0123456789abcdef"), std::string::npos) << before;
  EXPECT_EQ(before == after, GetParam().same_grid) << before << " " << after;
}

INSTANTIATE_TEST_SUITE_P(Changes, GridDigest, testing::ValuesIn(grid_changes), satrun_test::CaseName());

// The two limits are different doubles but look alike when printed with the usual six digits, so
// the digest has to take in the full precision of the value.
TEST(GridDigest, TellsTimeLimitsApart) {
  GridInputs a, b;
  a.time_limit = 0.1;
  b.time_limit = 0.1 + 1e-15;
  EXPECT_NE(digest_of(a), digest_of(b));
}

TEST(GridStamp, GivesEveryJobTheDigestAndTheJobCount) {
  std::vector<host::BenchJob> jobs = host::make_bench_jobs({{"0..2"}, "10", "3000", 1});
  host::stamp_grid(jobs, "00000000000000ab");
  for (const host::BenchJob& job : jobs) {
    EXPECT_EQ(job.grid, "00000000000000ab");
    // Three seeds, one variable count, one ratio and one module make three jobs, and each job
    // carries that total.
    EXPECT_EQ(job.grid_jobs, 3u);
  }
}

}  // namespace
