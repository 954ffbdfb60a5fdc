// Any bytes through satrun's DIMACS reader: a formula or an InputError that
// names the input and a line, never another exception or a crash. An
// accepted formula names only variables 1..n with non-zero 32-bit literals
// and records where each clause starts.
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
  host::CnfFormula formula;
  try {
    formula = host::parse_dimacs(text, "input");
  } catch (const host::InputError& error) {
    if (std::string_view(error.what()).substr(0, 6) != "input:") fail("error does not name the input");
    return 0;
  }
  if (formula.clause_lines.size() != formula.clauses.size()) fail("clause lines do not match clauses");
  uint64_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (size_t i = 0; i < formula.clauses.size(); ++i) {
    if (formula.clause_lines[i] < 1 || formula.clause_lines[i] > lines) fail("clause line outside the text");
    for (int32_t literal : formula.clauses[i]) {
      const uint64_t variable = literal < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{literal})
                                            : static_cast<uint64_t>(literal);
      if (literal == 0 || variable > formula.variable_count) fail("literal outside 1..n accepted");
    }
  }
  return 0;
}
