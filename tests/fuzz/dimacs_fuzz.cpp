// Any bytes through satrun's input stream and DIMACS reader: a formula or
// an InputError that names the input, never another exception or a crash.
// The bytes may be gzip, xz or bzip2 data, so the decoders are fuzzed too.
// An accepted formula names only variables 1..n with non-zero 32-bit
// literals, holds as many clause records as clause lines, and records
// where each clause starts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/dimacs_reader.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "dimacs reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::DimacsFormula formula;
  try {
    formula = host::parse_dimacs(text, "input");
  } catch (const host::InputError& error) {
    if (std::string_view(error.what()).substr(0, 6) != "input:") fail("error does not name the input");
    return 0;
  }
  const host::HostChallenge& challenge = formula.challenge;
  if (formula.clause_lines.size() != challenge.clause_count()) fail("clause lines do not match clauses");
  if (challenge.view().clauses.length != challenge.view().clauses.capacity) fail("clause records not exactly sized");
  uint64_t lines = 1;
  for (char c : text) lines += c == '\n';
  const bool compressed = host::InputStream::from_bytes(text, "input").compression() != host::Compression::none;
  for (uint64_t i = 0; i < challenge.clause_count(); ++i) {
    if (formula.clause_lines[i] < 1 || (!compressed && formula.clause_lines[i] > lines))
      fail("clause line outside the text");
    for (int32_t literal : challenge.clause(i)) {
      const uint64_t variable =
          literal < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{literal}) : static_cast<uint64_t>(literal);
      if (literal == 0 || variable > challenge.variable_count()) fail("literal outside 1..n accepted");
    }
  }
  return 0;
}
