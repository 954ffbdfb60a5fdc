// Reader for CNF formulas in DIMACS form, straight from a stream into the
// challenge records that are handed to the module.
//
// Accepted: `c` comment lines anywhere, one `p cnf VARIABLES CLAUSES` header
// before the first clause, clauses as whitespace-separated literals each
// ended by 0 and free to span lines, literals with leading zeros, a missing
// 0 after the last clause, and a `%` line, which ends the formula (the
// benchmark archives append "%\n0\n"). Rejected, with the file and line: a
// missing or malformed header, a second header, a byte that cannot begin a
// DIMACS line, a token that is not a decimal integer, a literal beyond the
// header's variable count, a NUL byte anywhere, and a clause count that
// disagrees with the header. The reader refuses as soon as it meets the
// fault and holds only the records and one piece of input at a time, so an
// endless or binary stream costs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/challenge_records.h"
#include "host/input_error.h"
#include "host/input_stream.h"

namespace host {

struct DimacsHeader {
  uint64_t variables = 0;
  uint64_t clauses = 0;
};

struct DimacsOptions {
  bool keep_clause_lines = false;
  // Called once the header is read, before anything is sized from it; it
  // refuses a formula by throwing InputError.
  std::function<void(const DimacsHeader&, const std::string& name)> check_header;
};

struct DimacsFormula {
  HostChallenge challenge;             // seed all zero until the caller sets it
  std::vector<uint64_t> clause_lines;  // line where each clause starts, from 1, when kept
};

// Errors read "NAME:LINE: ..." with the stream's name.
DimacsFormula read_dimacs(InputStream& input, const DimacsOptions& options = {});
// read_dimacs over InputStream::open(path).
DimacsFormula read_dimacs_file(const std::string& path, const DimacsOptions& options = {});
// read_dimacs over bytes in memory, with their clause lines kept.
DimacsFormula parse_dimacs(std::string_view text, const std::string& name);

// A token shown inside an error message: at most 24 bytes, and every byte
// that is not printable ASCII replaced by '?'.
std::string printable_token(std::string_view token);

}  // namespace host
