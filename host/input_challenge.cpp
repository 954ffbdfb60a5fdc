/*
 * Turns a solve's options into one challenge in memory and records where it came from in the
 * report's source figures. A JSON record is checked against the machine's memory once it is read,
 * a DIMACS input at its header and again once read, and a generated challenge before it is built.
 * A challenge that does not fit leaves as an InputError.
 */
#include "host/input_challenge.h"

#include "host/dimacs_reader.h"
#include "host/input_challenge_json.h"
#include "host/input_memory_check.h"
#include "host/instance_source.h"

namespace host {
namespace {

HostChallenge read_dimacs_challenge(const std::string& path, const Seed& seed) {
  DimacsOptions options;
  // The literals are not known yet, so this counts the records and the
  // per-variable state; the whole need is checked once they are read.
  options.check_header = [](const DimacsHeader& header, const std::string& where) {
    refuse_unless_solvable({header.variables, header.clauses, 0}, where);
  };
  InputStream input = InputStream::open(path);
  HostChallenge challenge = read_dimacs(input, options).challenge;
  uint8_t seed_bytes[32];
  std::copy(seed.begin(), seed.end(), seed_bytes);
  challenge.set_seed(seed_bytes);
  return challenge;
}

}  // namespace

// The first input named wins: a JSON path, then a DIMACS path, then the generator. The last
// dereferences `variables` and `ratio_milli`, so both must be set when neither path is given.
HostChallenge load_solve_challenge(const SolveOptions& options, const Seed& seed, ChallengeSource& source) {
  HostChallenge challenge;
  std::string what;
  if (!options.challenge_path.empty()) {
    challenge = read_challenge_json_file(options.challenge_path);
    source.challenge_path = options.challenge_path;
    source.seed_hex = seed_to_hex(std::to_array(challenge.view().seed));
    what = options.challenge_path;
  } else if (!options.cnf_path.empty()) {
    challenge = read_dimacs_challenge(options.cnf_path, seed);
    source.cnf_path = options.cnf_path;
    what = options.cnf_path;
  } else {
    const uint64_t n = *options.variables;
    const uint32_t ratio = *options.ratio_milli;
    refuse_unless_generable(n);
    const uint64_t m = generated_clause_count(n, ratio);
    refuse_unless_solvable({n, m, 3 * m},
                           "--variables " + std::to_string(n) + " --ratio-milli " + std::to_string(ratio));
    challenge = generate_challenge(seed, n, ratio);
    source.clause_ratio_milli = ratio;
  }
  // `what` stays empty for a generated challenge, whose counts were checked above.
  if (!what.empty())
    refuse_unless_solvable({challenge.variable_count(), challenge.clause_count(), challenge.literal_count()}, what);
  source.variable_count = challenge.variable_count();
  source.clause_count = challenge.clause_count();
  return challenge;
}

}  // namespace host
