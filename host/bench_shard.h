// A slice of a bench's job grid, so that several machines (or the tasks of a
// Slurm job array) share one sweep: shard I of N holds the jobs whose index
// j in the grid has j % N == I. Round-robin rather than blocks, so that every
// shard holds a mix of difficulties and modules and the shards take about
// equally long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/bench_run.h"

namespace host {

struct BenchShard {
  uint64_t index = 0;  // I, from 0
  uint64_t count = 1;  // N; the whole grid is shard 0/1
  bool holds(uint64_t job) const { return job % count == index; }
  std::string text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// Looks up an environment variable; null when it is not set.
using Environment = std::function<const char*(const char*)>;

// "I/N" with 0 <= I < N, or "slurm": I = SLURM_ARRAY_TASK_ID -
// SLURM_ARRAY_TASK_MIN and N = SLURM_ARRAY_TASK_COUNT. Throws
// std::invalid_argument with the reason, naming the variable at fault; the
// caller prefixes the option's name.
BenchShard parse_shard(const std::string& text, const Environment& environment);

// The jobs of the grid that the shard holds, in grid order.
std::vector<BenchJob> jobs_of_shard(const std::vector<BenchJob>& grid, const BenchShard& shard);

}  // namespace host
