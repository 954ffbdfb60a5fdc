// The folder of a Slurm sweep (scripts/slurm-sweep.sh): its shard files,
// shard-I.jsonl, and its definition, sweep.args, which holds satrun, the
// shard count, the working folder and the bench arguments, NUL-separated.
// `satrun summary` of such a folder's files turns the jobs it finds missing
// into the tasks that own them (job j belongs to task j % N) and the command
// that runs those tasks again.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace host {

struct SweepFolder {
  std::string dir;  // as the input paths name it
  uint64_t shards = 0;
};

// The sweep folder that holds every one of `input_paths`, when they are all
// in one folder with a readable sweep.args; empty otherwise.
std::optional<SweepFolder> sweep_folder_of(const std::vector<std::string>& input_paths);

// The tasks owning `missing` jobs, ascending, each once.
std::vector<uint64_t> tasks_of_jobs(const std::vector<uint64_t>& missing, uint64_t shards);

// "satrun summary: the missing jobs belong to tasks 1, 2 of the sweep in D;
// run them again with: scripts/slurm-sweep.sh resubmit --dir D --tasks 1,2".
void describe_resubmission(std::ostream& out, const std::string& command, const SweepFolder& folder,
                           const std::vector<uint64_t>& missing);

}  // namespace host
