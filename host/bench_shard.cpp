/*
 * Decides which part of a bench's job grid is run. parse_shard turns the option's text into a
 * BenchShard, from a literal I/N or from the environment of a Slurm array task, and jobs_of_shard
 * then filters the grid with it. Both routes throw std::invalid_argument on a zero count or an
 * index not below the count; BenchShard::holds needs the nonzero count for its modulo.
 */
#include "host/bench_shard.h"

#include <optional>
#include <stdexcept>

#include "host/dimacs_reader.h"
#include "host/seed_text.h"

namespace host {
namespace {

BenchShard checked_shard(uint64_t index, uint64_t count) {
  // Tested first, because with a count of 0 the next test would fail for every index and blame the
  // index.
  if (count == 0) throw std::invalid_argument("the shard count N of I/N must be at least 1");
  if (index >= count)
    throw std::invalid_argument("the shard index I of I/N must be below N (from 0), got " + std::to_string(index) +
                                "/" + std::to_string(count));
  return {index, count};
}

// A variable that is set but does not parse throws even when it is optional; nullopt means unset
// and not required. That is why slurm_shard can dereference the required ones directly.
std::optional<uint64_t> array_variable(const Environment& environment, const char* name, bool required) {
  const char* value = environment(name);
  if (!value) {
    if (!required) return std::nullopt;
    throw std::invalid_argument(std::string(name) + " is not set (is this a task of a Slurm job array?)");
  }
  const std::optional<uint64_t> number = parse_unsigned(value);
  if (!number) throw std::invalid_argument(std::string(name) + " is not an integer: '" + printable_token(value) + "'");
  return number;
}

// The array's tasks are shards 0 to N-1 only when their ids are the
// consecutive MIN..MIN+N-1: a stepped array (1-7:2) or a list of ids
// (3,7) would map several tasks to one shard and leave others unrun, so
// those are refused (with a list of ids, say --shard I/N for each task).
BenchShard slurm_shard(const Environment& environment) {
  const uint64_t id = *array_variable(environment, "SLURM_ARRAY_TASK_ID", true);
  const uint64_t least = *array_variable(environment, "SLURM_ARRAY_TASK_MIN", true);
  const uint64_t count = *array_variable(environment, "SLURM_ARRAY_TASK_COUNT", true);
  if (const auto step = array_variable(environment, "SLURM_ARRAY_TASK_STEP", false); step && *step != 1)
    throw std::invalid_argument("SLURM_ARRAY_TASK_STEP is " + std::to_string(*step) +
                                ": the array's task ids must be consecutive; pass --shard I/N instead");
  // The order matters: the subtraction is unsigned and would wrap if MAX were below MIN. Ids 3 and
  // 7 span 7 - 3 + 1 = 5 against a count of 2 and are refused.
  if (const auto most = array_variable(environment, "SLURM_ARRAY_TASK_MAX", false);
      most && (*most < least || *most - least + 1 != count))
    throw std::invalid_argument("SLURM_ARRAY_TASK_MIN..MAX is " + std::to_string(least) + ".." + std::to_string(*most) +
                                " for " + std::to_string(count) +
                                " tasks (SLURM_ARRAY_TASK_COUNT): the array's task ids must be consecutive; "
                                "pass --shard I/N instead");
  if (id < least)
    throw std::invalid_argument("SLURM_ARRAY_TASK_ID " + std::to_string(id) + " is below SLURM_ARRAY_TASK_MIN " +
                                std::to_string(least));
  if (count == 0) throw std::invalid_argument("SLURM_ARRAY_TASK_COUNT is 0");
  if (id - least >= count)
    throw std::invalid_argument("SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN is " + std::to_string(id - least) +
                                ", not below SLURM_ARRAY_TASK_COUNT " + std::to_string(count));
  // With MIN 5, COUNT 4 and ID 7 this is shard 2/4.
  return {id - least, count};
}

}  // namespace

BenchShard parse_shard(const std::string& text, const Environment& environment) {
  if (text == "slurm") return slurm_shard(environment);
  const std::size_t slash = text.find('/');
  const std::optional<uint64_t> index = parse_unsigned(std::string_view(text).substr(0, slash));
  // Without the npos test, slash + 1 would wrap to 0 and a bare "5" would be read as 5/5.
  const std::optional<uint64_t> count =
      slash == std::string::npos ? std::nullopt : parse_unsigned(std::string_view(text).substr(slash + 1));
  if (!index || !count)
    throw std::invalid_argument("expected I/N (shard I of N, from 0) or 'slurm', got '" + printable_token(text) + "'");
  return checked_shard(*index, *count);
}

std::vector<BenchJob> jobs_of_shard(const std::vector<BenchJob>& grid, const BenchShard& shard) {
  std::vector<BenchJob> jobs;
  // Membership goes by job.index, not by position in the vector: of jobs 0 to 9, shard 1/4 gets 1,
  // 5 and 9.
  for (const BenchJob& job : grid)
    if (shard.holds(job.index)) jobs.push_back(job);
  return jobs;
}

}  // namespace host
