// Instance generation at ratio 4267 against two floors measured in the same
// process and, when the build names one, against the generator of an earlier
// commit. Each round runs every contender once, in turn, each from a trimmed
// heap, so that all of them meet the same load on a shared machine; the table
// at the end gives each contender's median times per instance and its ratios
// to the floors and to the earlier generator.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "challenges/satisfiability/instance_generator.h"
#include "challenges/satisfiability/random_sources.h"
#include "challenges/satisfiability/records.h"

#ifdef GENERATOR_BASELINE
// The earlier commit's challenge library, compiled under this namespace.
namespace generator_baseline {
sat_abi::Challenge generate_instance(const uint8_t (&seed)[32], const sat_abi::Difficulty& difficulty);
void release_challenge(sat_abi::Challenge& challenge);
}  // namespace generator_baseline
#endif

namespace {

using satisfiability::Difficulty;

constexpr uint32_t ratio_milli = 4267;

struct Instance {
  uint64_t n;
  uint64_t m;
  uint8_t seed[32];
};

// The generator's draws for m clauses over n variables, into a sink: 3m
// bounded variable draws, then 3m signs.
uint32_t draw_like_the_generator(uint64_t n, uint64_t m) {
  satisfiability::Xoshiro256ppStream rng = satisfiability::expand_u64_seed(7);
  uint32_t sink = 0;
  for (uint64_t k = 0; k < 3 * m; ++k) sink += satisfiability::uniform_below32(rng, static_cast<uint32_t>(n));
  for (uint64_t k = 0; k < 3 * m; ++k) sink += satisfiability::draw_bool(rng) ? 1 : 0;
  benchmark::DoNotOptimize(sink);
  return sink;
}

void generate(const Instance& instance) {
  satisfiability::Challenge challenge = satisfiability::generate_instance(instance.seed, {instance.n, ratio_milli});
  benchmark::DoNotOptimize(challenge.clauses.data);
  satisfiability::release_challenge(challenge);
}

#ifdef GENERATOR_BASELINE
void generate_as_before(const Instance& instance) {
  sat_abi::Challenge challenge = generator_baseline::generate_instance(instance.seed, {instance.n, ratio_milli});
  benchmark::DoNotOptimize(challenge.clauses.data);
  generator_baseline::release_challenge(challenge);
}

bool same_clauses(const sat_abi::Challenge& a, const sat_abi::Challenge& b) {
  if (a.clauses.length != b.clauses.length || a.variable_count != b.variable_count ||
      std::memcmp(a.seed, b.seed, sizeof a.seed) != 0)
    return false;
  for (uint64_t i = 0; i < a.clauses.length; ++i) {
    const sat_abi::Clause& x = a.clauses.data[i];
    const sat_abi::Clause& y = b.clauses.data[i];
    if (x.capacity != y.capacity || x.length != y.length ||
        std::memcmp(x.data, y.data, x.length * sizeof(sat_abi::Literal)) != 0)
      return false;
  }
  return true;
}

// A comparison of speed means something only between generators that give
// the same instance.
bool generates_as_before(const Instance& instance) {
  sat_abi::Challenge now = satisfiability::generate_instance(instance.seed, {instance.n, ratio_milli});
  sat_abi::Challenge before = generator_baseline::generate_instance(instance.seed, {instance.n, ratio_milli});
  const bool same = same_clauses(now, before);
  satisfiability::release_challenge(now);
  generator_baseline::release_challenge(before);
  return same;
}
#endif

// The draws into a sink, then m blocks of 12 bytes allocated and released,
// all of them held at once as the generated clauses are. Their addresses
// are kept in an array allocated once, outside the rounds: this floor leaves
// out the clause list that the record hands over.
std::vector<void*> blocks;

void draw_and_allocate_blocks(const Instance& instance) {
  draw_like_the_generator(instance.n, instance.m);
  for (uint64_t i = 0; i < instance.m; ++i) {
    blocks[i] = host_allocate(12, 4);
    benchmark::DoNotOptimize(blocks[i]);
  }
  for (uint64_t i = 0; i < instance.m; ++i) host_release(blocks[i], 12, 4);
}

// The draws into a sink, then what the record itself needs: the one clause
// list of m entries, allocated with the instance, filled with each block's
// address, and the three literals written into every block.
void draw_and_build_the_record(const Instance& instance) {
  const uint64_t m = instance.m;
  const uint32_t sink = draw_like_the_generator(instance.n, m);
  auto* list = static_cast<sat_abi::Clause*>(host_allocate(m * sizeof(sat_abi::Clause), alignof(sat_abi::Clause)));
  for (uint64_t i = 0; i < m; ++i) {
    auto* block = static_cast<int32_t*>(host_allocate(12, 4));
    block[0] = static_cast<int32_t>(sink);
    block[1] = static_cast<int32_t>(i);
    block[2] = 1;
    list[i] = {3, block, 3};
  }
  benchmark::DoNotOptimize(list);
  for (uint64_t i = 0; i < m; ++i) host_release(list[i].data, 12, 4);
  host_release(list, m * sizeof(sat_abi::Clause), alignof(sat_abi::Clause));
}

struct Contender {
  const char* name;
  void (*run)(const Instance&);
};

const Contender contenders[] = {
    {"generator", generate},
#ifdef GENERATOR_BASELINE
    {"earlier generator", generate_as_before},
#endif
    {"floor: draws and blocks", draw_and_allocate_blocks},
    {"floor: draws and record", draw_and_build_the_record},
};
constexpr size_t contender_count = sizeof contenders / sizeof contenders[0];

// One run of a contender: building and releasing, then handing the memory
// back (malloc_trim). The second part is timed too because the contenders
// leave the heap in different states: the generator and the record floor
// release a large clause list after their blocks, and inside their run that
// release coalesces the blocks (a list on the heap) or unmaps the list's
// pages (a list mapped on its own, as at a million variables), while the
// blocks floor leaves all of that to the next trim. Only the two parts
// together cost every contender the same kinds of work: its pages faulted
// in, its blocks coalesced, its pages given back.
// The page faults of a run (trim included) are counted too: at a million
// variables a fresh page costs as much as the work that writes it.
struct RunTime {
  double run;
  double trim;
  double faults;
};

// Each contender's runs, by variable count.
std::map<uint64_t, std::vector<std::vector<RunTime>>> run_times;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every run starts from a trimmed heap, as one generation in a fresh process
// does: without it, blocks released by one run would serve the next one's
// allocations, differently for each contender.
double minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

RunTime time_from_trimmed_heap(const Contender& contender, const Instance& instance) {
  malloc_trim(0);
  const double faults_before = minor_faults();
  const auto start = std::chrono::steady_clock::now();
  contender.run(instance);
  const double run = seconds_since(start);
  const auto trim_start = std::chrono::steady_clock::now();
  malloc_trim(0);
  const double trim = seconds_since(trim_start);
  return {run, trim, minor_faults() - faults_before};
}

void BM_GeneratorSideBySide(benchmark::State& state) {
  Instance instance{static_cast<uint64_t>(state.range(0)), 0, {}};
  instance.m = satisfiability::generated_clause_count({instance.n, ratio_milli});
  for (int k = 0; k < 32; ++k) instance.seed[k] = static_cast<uint8_t>(31 * k + 7);
#ifdef GENERATOR_BASELINE
  if (!generates_as_before(instance)) {
    state.SkipWithError("the generator and the earlier generator give different instances");
    return;
  }
#endif
  std::vector<std::vector<RunTime>>& times = run_times[instance.n];
  times.assign(contender_count, {});
  blocks.assign(instance.m, nullptr);
  for (auto _ : state) {
    double round = 0;
    for (size_t c = 0; c < contender_count; ++c) {
      times[c].push_back(time_from_trimmed_heap(contenders[c], instance));
      round += times[c].back().run + times[c].back().trim;
    }
    state.SetIterationTime(round);
  }
  state.counters["rounds"] = static_cast<double>(state.iterations());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

size_t contender_index(const std::string& name) {
  for (size_t c = 0; c < contender_count; ++c)
    if (name == contenders[c].name) return c;
  return contender_count;
}

double whole(const RunTime& t) { return t.run + t.trim; }
double run_only(const RunTime& t) { return t.run; }
double trim_only(const RunTime& t) { return t.trim; }
double faults_only(const RunTime& t) { return t.faults; }

// The median over rounds of a's time over b's time in the same round: the
// two ran within moments of each other, under the same load.
double paired_ratio(const std::vector<RunTime>& a, const std::vector<RunTime>& b, double (*part)(const RunTime&)) {
  std::vector<double> ratios;
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) ratios.push_back(part(a[r]) / part(b[r]));
  return median(ratios);
}

double median_of(const std::vector<RunTime>& times, double (*part)(const RunTime&)) {
  std::vector<double> values;
  for (const RunTime& t : times) values.push_back(part(t));
  return median(values);
}

// Each contender's median times, and its ratios, paired by round, to the
// floors and to the earlier generator: of whole runs (building, releasing
// and trimming), except "/ floor, run", which leaves the trims out. "faults"
// is the median count of page faults of a run.
void print_table() {
  const size_t floor = contender_index("floor: draws and blocks");
  const size_t record_floor = contender_index("floor: draws and record");
  const size_t earlier = contender_index("earlier generator");
  std::printf("\n%-8s %-24s %6s %8s %8s %9s %8s %12s %9s %10s\n", "n", "contender", "runs", "ms run", "ms trim",
              "faults", "/ floor", "/ floor, run", "/ record", "/ earlier");
  for (const auto& [n, times] : run_times) {
    if (times.empty() || times[0].empty()) continue;
    for (size_t c = 0; c < contender_count; ++c) {
      std::printf("%-8llu %-24s %6zu %8.2f %8.2f %9.0f %8.3f %12.3f %9.3f", static_cast<unsigned long long>(n),
                  contenders[c].name, times[c].size(), median_of(times[c], run_only) * 1e3,
                  median_of(times[c], trim_only) * 1e3, median_of(times[c], faults_only),
                  paired_ratio(times[c], times[floor], whole), paired_ratio(times[c], times[floor], run_only),
                  paired_ratio(times[c], times[record_floor], whole));
      if (earlier < contender_count) std::printf(" %10.3f", paired_ratio(times[c], times[earlier], whole));
      std::printf("\n");
    }
  }
}

BENCHMARK(BM_GeneratorSideBySide)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);
// A round at a million variables takes about a second and a half; a median
// wants more of them than the time rule alone would make.
BENCHMARK(BM_GeneratorSideBySide)->Arg(1000000)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_table();
  benchmark::Shutdown();
  return 0;
}
