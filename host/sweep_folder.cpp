/*
 * Traces a set of input files back to the sweep they came from and prints the command that runs
 * its unfinished tasks again. The folder shared by the inputs leads to the saved shard count, and
 * that count maps each missing job to its task. Inputs that do not fit give an empty optional
 * without a reason. A count of zero is refused on reading, which the later remainder relies on.
 */
#include "host/sweep_folder.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace host {
namespace {

// The shard count, the second NUL-terminated word of sweep.args.
std::optional<uint64_t> saved_shard_count(const std::filesystem::path& definition) {
  std::ifstream file(definition, std::ios::binary);
  std::string satrun, shards;
  if (!std::getline(file, satrun, '\0') || !std::getline(file, shards, '\0')) return std::nullopt;
  // Digits alone rule out the signs and spaces that stoull would accept, and nine of them at most
  // keep it from throwing on overflow.
  if (shards.empty() || shards.size() > 9 || shards.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const uint64_t count = std::stoull(shards);
  if (count == 0) return std::nullopt;
  return count;
}

// A word the shell reads back as it stands: quoted unless it is plain.
std::string shell_word(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
                           std::string::npos)
    return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and opens it
  // again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::optional<SweepFolder> sweep_folder_of(const std::vector<std::string>& input_paths) {
  if (input_paths.empty()) return std::nullopt;
  std::optional<std::filesystem::path> folder;
  for (const std::string& path : input_paths) {
    if (path == "-") return std::nullopt;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent; "." lets it match a path such as "./shard-1.jsonl".
    if (parent.empty()) parent = ".";
    // Compared in canonical form, so that different spellings of one folder agree. The spelling
    // kept is that of the last path.
    if (folder && std::filesystem::weakly_canonical(*folder) != std::filesystem::weakly_canonical(parent))
      return std::nullopt;
    folder = parent;
  }
  const std::optional<uint64_t> shards = saved_shard_count(*folder / "sweep.args");
  if (!shards) return std::nullopt;
  return SweepFolder{folder->string(), *shards};
}

// `shards` must not be zero. With 4 shards, the missing jobs 1, 5 and 6 give the tasks 1 and 2.
std::vector<uint64_t> tasks_of_jobs(const std::vector<uint64_t>& missing, uint64_t shards) {
  std::set<uint64_t> tasks;
  for (uint64_t job : missing) tasks.insert(job % shards);
  return {tasks.begin(), tasks.end()};
}

void describe_resubmission(std::ostream& out, const std::string& command, const SweepFolder& folder,
                           const std::vector<uint64_t>& missing) {
  const std::vector<uint64_t> tasks = tasks_of_jobs(missing, folder.shards);
  if (tasks.empty()) return;
  // The same tasks in two forms: ", " for the sentence, and a bare comma for the command, where
  // --tasks must stay one shell word.
  std::ostringstream listed, ids;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    listed << (i ? ", " : "") << tasks[i];
    ids << (i ? "," : "") << tasks[i];
  }
  out << command << ": the missing jobs belong to task" << (tasks.size() == 1 ? " " : "s ") << listed.str()
      << " of the " << folder.shards << " of the sweep in " << folder.dir
      << "; once they are no longer pending or running, run them again with:\n"
      << "    scripts/slurm-sweep.sh resubmit --dir " << shell_word(folder.dir) << " --tasks " << ids.str() << "\n";
}

}  // namespace host
