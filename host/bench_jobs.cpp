/*
 * Turns the lists given on the command line into the ordered jobs of a bench. The seeds, variable
 * counts and ratios are all parsed and checked first, so a bad list throws InputError before a job
 * is built. Nested loops then lay out the jobs, and each job's index is its position in the
 * returned vector.
 */
#include "host/bench_jobs.h"

#include <limits>
#include <stdexcept>

#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/seed_text.h"

namespace host {
namespace {

// Nothing here removes a seed that is listed twice, so every mention that the parser returns
// becomes its own set of jobs.
std::vector<ListedSeed> listed_seeds(const std::vector<std::string>& terms) {
  std::vector<ListedSeed> seeds;
  for (const std::string& term : terms) {
    try {
      for (ListedSeed& seed : parse_seed_list(term)) seeds.push_back(seed);
    } catch (const std::invalid_argument& error) {
      throw InputError(std::string("--seeds: ") + error.what());
    }
  }
  if (seeds.empty()) throw InputError("--seeds: no seeds given");
  return seeds;
}

std::vector<uint64_t> listed_numbers(const std::string& list, uint64_t largest, const char* option) {
  try {
    return parse_unsigned_list(list, largest);
  } catch (const std::invalid_argument& error) {
    throw InputError(std::string(option) + ": " + error.what());
  }
}

}  // namespace

std::vector<BenchJob> make_bench_jobs(const BenchGrid& grid) {
  const std::vector<ListedSeed> seeds = listed_seeds(grid.seed_terms);
  const std::vector<uint64_t> variables =
      listed_numbers(grid.variables, largest_generated_variable_count, "--variables");
  const std::vector<uint64_t> ratios =
      listed_numbers(grid.ratio_milli, std::numeric_limits<uint32_t>::max(), "--ratio-milli");
  // The parser is given only an upper bound, so zero has to be refused here.
  for (uint64_t n : variables)
    if (n == 0) throw InputError("--variables: the generator needs at least 1 variable");
  std::vector<BenchJob> jobs;
  jobs.reserve(variables.size() * ratios.size() * seeds.size() * grid.modules);
  for (uint64_t n : variables)
    for (uint64_t ratio : ratios)
      for (std::size_t s = 0; s < seeds.size(); ++s)
        for (std::size_t k = 0; k < grid.modules; ++k)
          jobs.push_back({seed_to_hex(seeds[s].seed), seeds[s].index, n, static_cast<uint32_t>(ratio),
                          (s + k) % grid.modules, jobs.size()});
  return jobs;
}

}  // namespace host
