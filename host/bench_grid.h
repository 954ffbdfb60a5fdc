// The identity of a bench's grid, carried by every line it writes, so that
// lines of different sweeps are never mixed: a resumed bench, `satrun
// summary` and `satrun plot` refuse a line of another grid.
//
// The digest covers everything that decides which runs the grid holds and
// what each of them does: every job in order (seed, variable count, ratio,
// module), each module's path as given and the FNV-1a digest of its file,
// the fuel budget and the time limit. Not the shard, the thread count or the
// output file: the shards of one sweep and a one-process bench of it share
// their grid.
//
// FNV-1a 64 (host/fnv1a.h) suffices: the digest guards against mixing files
// by mistake, not against anyone forging lines, and the chance that two of
// k different grids collide is about k^2 / 2^65. Each part is hashed with
// its length, so no two different grids give the same hashed bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bench_child.h"
#include "host/bench_run.h"

namespace host {

std::string grid_digest(const std::vector<BenchJob>& jobs, const std::vector<BenchModule>& modules,
                        const std::optional<int64_t>& fuel, const std::optional<double>& time_limit_seconds);

// Stamps every job with the grid's digest and job count.
void stamp_grid(std::vector<BenchJob>& jobs, const std::string& digest);

}  // namespace host
