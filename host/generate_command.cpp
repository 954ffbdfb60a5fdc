// `satrun generate`: the instance for a seed and a difficulty, as DIMACS or
// as the keyed form of the challenge record, written straight from the
// generator's records.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/instance_source.h"
#include "host/output_error.h"

namespace host {
namespace {

// Formulas run to millions of clauses, so lines are built in one buffer and
// written in large pieces rather than through a stream per number. A piece
// that cannot be written in full (a full disk, a closed pipe) is an
// OutputError at once, so a truncated instance never ends in success.
class BufferedOut {
 public:
  void put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= (1 << 20)) flush();
  }
  void put(int64_t value) {
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    buffer_.append(text, static_cast<std::size_t>(length));
  }
  void flush() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size() || std::fflush(stdout) != 0)
      throw OutputError(std::string("standard output could not be written (") + std::strerror(errno) +
                        "): the instance is incomplete");
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

void write_json(const HostChallenge& challenge, const Seed& seed, BufferedOut& out) {
  out.put("{\"clauses\":[");
  for (uint64_t i = 0; i < challenge.clause_count(); ++i) {
    out.put(i ? ",[" : "[");
    bool first = true;
    for (int32_t literal : challenge.clause(i)) {
      if (!first) out.put(",");
      out.put(literal);
      first = false;
    }
    out.put("]");
  }
  out.put("],\"seed\":\"" + seed_to_hex(seed) + "\",\"variable_count\":");
  out.put(static_cast<int64_t>(challenge.variable_count()));
  out.put("}\n");
}

void write_dimacs(const HostChallenge& challenge, const GenerateOptions& options, const Seed& seed, BufferedOut& out) {
  if (!options.quiet)
    out.put("c satrun generate seed " + seed_to_hex(seed) + " variables " + std::to_string(options.variables) +
            " ratio-milli " + std::to_string(options.ratio_milli) + "\n");
  out.put("p cnf " + std::to_string(challenge.variable_count()) + " " + std::to_string(challenge.clause_count()) +
          "\n");
  for (uint64_t i = 0; i < challenge.clause_count(); ++i) {
    for (int32_t literal : challenge.clause(i)) {
      out.put(literal);
      out.put(" ");
    }
    out.put("0\n");
  }
}

}  // namespace

int run_generate(const GenerateOptions& options) {
  const std::optional<Seed> seed = parse_hex_seed(options.seed_hex);
  if (!seed)
    throw InputError("--seed must be 64 hex digits (32 bytes), got '" + printable_token(options.seed_hex) + "'");
  const HostChallenge challenge = generate_challenge(*seed, options.variables, options.ratio_milli);
  BufferedOut out;
  if (options.json)
    write_json(challenge, *seed, out);
  else
    write_dimacs(challenge, options, *seed, out);
  out.flush();
  return 0;
}

}  // namespace host
