// The hyperparameter gate on large texts, side by side in one process with
// nlohmann::json reading the same bytes into its own document (a well-kept
// reader, as a yardstick), and against itself at two sizes: the time per
// member of an object with shuffled keys must stay nearly flat from 10k to
// 100k members (sorting is n log n, not an insertion per member). The
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "boundary/hyperparameter_gate.h"

namespace {

enum Shape : int64_t {
  ascending_keys,
  shuffled_keys,
  duplicate_keys,
  nested_document,
  escaped_strings,
  double_values,
};
const char* const shape_names[] = {"ascending_keys",  "shuffled_keys",   "duplicate_keys",
                                   "nested_document", "escaped_strings", "double_values"};

// An object of `members` members of the given shape.
std::string make_text(Shape shape, int64_t members) {
  std::vector<int64_t> keys(static_cast<std::size_t>(members));
  for (int64_t i = 0; i < members; ++i) keys[static_cast<std::size_t>(i)] = i;
  std::mt19937_64 random(42);
  if (shape != ascending_keys) std::shuffle(keys.begin(), keys.end(), random);
  if (shape == duplicate_keys)
    for (auto& key : keys) key /= 2;
  std::string text = "{";
  char key[32];
  for (int64_t i = 0; i < members; ++i) {
    if (i != 0) text += ',';
    std::snprintf(key, sizeof key, "\"key%09lld\":", static_cast<long long>(keys[static_cast<std::size_t>(i)]));
    text += key;
    switch (shape) {
      case nested_document:
        text += R"({"weights":[0.25,-1.5e-3,12,null],"name":"walk","on":true,"inner":{"a":[[1],[2,3]]}})";
        break;
      case escaped_strings: text += R"("tab\there \u00e9\u20ac \uD83D\uDE00 quote\" slash\\ end")"; break;
      case double_values: {
        char number[48];
        std::snprintf(number, sizeof number, "%.17g",
                      std::ldexp(static_cast<double>(random()), -40 - static_cast<int>(i % 50)));
        text += number;
        break;
      }
      default: text += std::to_string(i); break;
    }
  }
  text += '}';
  return text;
}

void BM_Gate(benchmark::State& state) {
  const std::string text = make_text(static_cast<Shape>(state.range(0)), state.range(1));
  for (auto _ : state) {
    boundary::GateOutcome outcome =
        boundary::run_hyperparameter_gate(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!outcome.accepted) state.SkipWithError("rejected");
    benchmark::DoNotOptimize(outcome.map.members.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

void BM_Oracle(benchmark::State& state) {
  const std::string text = make_text(static_cast<Shape>(state.range(0)), state.range(1));
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int64_t shape = ascending_keys; shape <= double_values; ++shape) b->Args({shape, 100000});
  b->Args({shuffled_keys, 10000});
}

BENCHMARK(BM_Gate)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Oracle)->Apply(shapes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int shape = ascending_keys; shape <= double_values; ++shape) {
    const std::string args = "/" + std::to_string(shape) + "/100000";
    const double gate = reporter.time("BM_Gate" + args);
    const double oracle = reporter.time("BM_Oracle" + args);
    if (gate > 0 && oracle > 0) std::printf("%-16s gate / nlohmann = %.3f\n", shape_names[shape], gate / oracle);
  }
  const double small = reporter.time("BM_Gate/1/10000");
  const double large = reporter.time("BM_Gate/1/100000");
  if (small > 0 && large > 0)
    std::printf("shuffled keys: time per member at 100k / at 10k = %.3f\n", (large / 100000) / (small / 10000));
  const double sorted = reporter.time("BM_Gate/0/100000");
  if (sorted > 0 && large > 0) std::printf("shuffled / ascending keys at 100k = %.3f\n", large / sorted);
  benchmark::Shutdown();
  return 0;
}
