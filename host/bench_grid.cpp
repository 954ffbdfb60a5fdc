/*
 * Feeds the jobs, the modules, the fuel and the time limit into one hash as length-prefixed parts
 * and copies its hex text into every job; the order and wording of the parts shape the digest, so
 * changing either makes lines already on disk count as another grid's.
 */
#include "host/bench_grid.h"

#include <cstdio>

#include "host/fnv1a.h"

namespace host {
namespace {

// A part with its length in front, so that "ab" + "c" and "a" + "bc" differ.
void add_part(Fnv1a& hash, const std::string& part) {
  hash.add(std::to_string(part.size()));
  hash.add(":");
  hash.add(part);
}

std::string exact_seconds(double seconds) {
  char text[40];
  // Seventeen significant digits tell any two doubles apart, so limits that differ only in the
  // last bit still hash differently.
  std::snprintf(text, sizeof text, "%.17g", seconds);
  return text;
}

}  // namespace

std::string grid_digest(const std::vector<BenchJob>& jobs, const std::vector<BenchModule>& modules,
                        const std::optional<int64_t>& fuel, const std::optional<double>& time_limit_seconds) {
  Fnv1a hash;
  add_part(hash, "jobs " + std::to_string(jobs.size()));
  for (const BenchJob& job : jobs)
    add_part(hash, job.seed_hex + " " + std::to_string(job.variables) + " " + std::to_string(job.ratio_milli) + " " +
                       std::to_string(job.module_index));
  add_part(hash, "modules " + std::to_string(modules.size()));
  for (const BenchModule& module : modules) {
    add_part(hash, module.path);
    add_part(hash, module.digest);
  }
  add_part(hash, fuel ? "fuel " + std::to_string(*fuel) : "fuel module");
  add_part(hash, time_limit_seconds ? "time limit " + exact_seconds(*time_limit_seconds) : "no time limit");
  return hash.hex();
}

void stamp_grid(std::vector<BenchJob>& jobs, const std::string& digest) {
  for (BenchJob& job : jobs) {
    job.grid = digest;
    job.grid_jobs = jobs.size();
  }
}

}  // namespace host
