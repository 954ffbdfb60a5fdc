// The grid of a bench: one job per combination of seed, variable count,
// clause ratio and module, in the order their lines are written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/bench_run.h"

namespace host {

struct BenchGrid {
  std::vector<std::string> seed_terms;  // each a comma-separated list of seeds
  std::string variables;                // a comma-separated list
  std::string ratio_milli;              // a comma-separated list
  std::size_t modules = 1;
};

// Variable count outermost, then ratio, seed and module, so that the runs of
// one difficulty, and the modules' runs of one seed, sit together. Throws
// InputError naming the option for a list that does not parse or is empty,
// and for a variable count the generator refuses.
std::vector<BenchJob> make_bench_jobs(const BenchGrid& grid);

}  // namespace host
