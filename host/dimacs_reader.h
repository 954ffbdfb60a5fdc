// Reader for CNF formulas in DIMACS form.
//
// Accepted: `c` comment lines anywhere, one `p cnf VARIABLES CLAUSES` header
// before the first clause, clauses as whitespace-separated literals each
// ended by 0 and free to span lines, a missing 0 after the last clause, and a
// `%` line, which ends the formula (the benchmark archives append "%\n0\n").
// Rejected, with the file and line: a missing or malformed header, a second
// header, a token that is not a 32-bit literal, a literal beyond the header's
// variable count, and a clause count that disagrees with the header.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CnfFormula {
  uint64_t variable_count = 0;
  std::vector<std::vector<int32_t>> clauses;
  std::vector<uint64_t> clause_lines;  // line where each clause starts, from 1
};

// `name` is how errors refer to the input ("FILE:LINE: ...").
CnfFormula parse_dimacs(std::string_view text, const std::string& name);

// Reads a whole file ("-" is standard input); InputError when it cannot.
std::string read_input_file(const std::string& path);

// parse_dimacs over read_input_file.
CnfFormula read_dimacs_file(const std::string& path);

// A token shown inside an error message: at most 24 bytes, and every byte
// that is not printable ASCII replaced by '?'.
std::string printable_token(std::string_view token);

}  // namespace host
