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
// one difficulty, and the modules' runs of one seed, sit together. The
// modules of the s-th seed run from module s mod M on (M modules), so that
// each runs first on as many seeds as the others: a run finds memory as the
// run before it left it, and at a million variables the later run of a
// pair can be up to some 2 % faster, whichever module it is. Throws
// InputError naming the option for a list that does not parse or is empty,
// and for a variable count the generator refuses.
std::vector<BenchJob> make_bench_jobs(const BenchGrid& grid);

}  // namespace host
