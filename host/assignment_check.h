// The runner's own check of an assignment against a formula. It shares no
// code with the solver: a result is believed only when this says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

using Clauses = std::vector<std::vector<int32_t>>;

// Entry i of `assignment` is the value of variable i + 1 (nonzero = true).
// A literal whose variable lies beyond the assignment is false.
bool literal_is_true(int32_t literal, const std::vector<uint8_t>& assignment);

// Index (from 0) of the first clause with no true literal, or nullopt when
// every clause is satisfied.
std::optional<std::size_t> first_unsatisfied_clause(const Clauses& clauses,
                                                     const std::vector<uint8_t>& assignment);

// The 1-based numbers of the true variables, ascending.
std::vector<uint64_t> true_variables(const std::vector<uint8_t>& assignment);

// Reads an assignment for `variable_count` variables from text in one of two
// forms: solver output with `v` lines of signed literals (other lines such as
// `c` and `s` are ignored, a 0 ends the list), or a plain list of true
// variables separated by white space or commas, optionally in brackets (the
// `solution` array of a JSON report), where a negative number marks a
// variable false, or a whole JSON report of satrun solve, whose `solution`
// it reads. Unmentioned variables are false. Throws InputError (from
// dimacs_reader.h) naming `name` and the line for a bad token, a variable
// beyond the count or a variable given both values.
std::vector<uint8_t> parse_assignment(const std::string& text, const std::string& name,
                                      uint64_t variable_count);

}  // namespace host
