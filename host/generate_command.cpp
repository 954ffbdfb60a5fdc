// `satrun generate`: the instance for a seed and a difficulty, as DIMACS or
// as the keyed form of the challenge record.
#include <cstdio>
#include <string>

#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/instance_source.h"

namespace host {
namespace {

// Formulas run to millions of clauses, so lines are built in one buffer and
// written in large pieces rather than through a stream per number.
class BufferedOut {
 public:
  ~BufferedOut() { flush(); }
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
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

}  // namespace

int run_generate(const GenerateOptions& options) {
  const std::optional<Seed> seed = parse_hex_seed(options.seed_hex);
  if (!seed) throw InputError("--seed must be 64 hex digits (32 bytes), got '" +
                              printable_token(options.seed_hex) + "'");
  const CnfFormula formula = generate_formula(*seed, options.variables, options.ratio_milli);
  BufferedOut out;
  if (options.json) {
    out.put("{\"clauses\":[");
    for (std::size_t i = 0; i < formula.clauses.size(); ++i) {
      out.put(i ? ",[" : "[");
      for (std::size_t j = 0; j < formula.clauses[i].size(); ++j) {
        if (j) out.put(",");
        out.put(formula.clauses[i][j]);
      }
      out.put("]");
    }
    out.put("],\"seed\":\"" + seed_to_hex(*seed) + "\",\"variable_count\":");
    out.put(static_cast<int64_t>(formula.variable_count));
    out.put("}\n");
  } else {
    if (!options.quiet)
      out.put("c satrun generate seed " + seed_to_hex(*seed) + " variables " +
              std::to_string(options.variables) + " ratio-milli " +
              std::to_string(options.ratio_milli) + "\n");
    out.put("p cnf " + std::to_string(formula.variable_count) + " " +
            std::to_string(formula.clauses.size()) + "\n");
    for (const auto& clause : formula.clauses) {
      for (int32_t literal : clause) {
        out.put(literal);
        out.put(" ");
      }
      out.put("0\n");
    }
  }
  return 0;
}

}  // namespace host
