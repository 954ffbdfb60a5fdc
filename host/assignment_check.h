// The runner's own check of an assignment against a formula. It shares no
// code with the solver: a result is believed only when this says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "abi/boundary_layout.h"

namespace host {

// Entry i of `assignment` is the value of variable i + 1 (nonzero = true).
// A literal whose variable lies beyond the assignment is false.
bool literal_is_true(int32_t literal, const std::vector<uint8_t>& assignment);

// Index (from 0) of the first clause of the challenge records with no true
// literal, or nullopt when every clause is satisfied.
std::optional<std::size_t> first_unsatisfied_clause(const sat_abi::Challenge& challenge,
                                                    const std::vector<uint8_t>& assignment);

// The 1-based numbers of the true variables, ascending.
std::vector<uint64_t> true_variables(const std::vector<uint8_t>& assignment);

// The forms of a result file, in the order they are recognised.
enum class AssignmentForm {
  json_report,    // a JSON report of satrun solve, whose `solution` is read
  sat_line,       // a first line `SAT`, then signed literals ended by 0
  competition,    // `c`, `s` and `v` lines, signed literals in `v` lines ended by 0
  variable_list,  // true variables separated by white space or commas,
                  // optionally in brackets (the `solution` array); a
                  // negative number marks a variable false
};

// What verify says it read: "satrun JSON report", "SAT-line result",
// "s/v lines" or "list of true variables".
const char* assignment_form_name(AssignmentForm form);

struct ReadAssignment {
  std::vector<uint8_t> values;
  AssignmentForm form = AssignmentForm::variable_list;
};

// Reads an assignment for `variable_count` variables from a result file in
// any of the forms above. Unmentioned variables are false. Throws
// InputError naming `name` and the line for a bad token, a variable beyond
// the count, a variable given both values, or a result that states there is
// no assignment (UNSATISFIABLE, UNKNOWN, UNSAT, INDET).
ReadAssignment parse_assignment(const std::string& text, const std::string& name, uint64_t variable_count);

}  // namespace host
