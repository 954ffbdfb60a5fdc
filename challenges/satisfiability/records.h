// The records of the satisfiability challenge. Their memory form is the one
// the host uses at the boundary, so they are the boundary layouts themselves.
#pragma once

#include <string_view>

#include "abi/boundary_layout.h"

namespace satisfiability {

using sat_abi::Challenge;
using sat_abi::Clause;
using sat_abi::Difficulty;
using sat_abi::Literal;
using sat_abi::Solution;

// Declared by the challenge's library for its callers outside this module;
// nothing here builds or reads them.
struct SolutionData {};
struct Track {};

// What the readers of the records' text forms say they expected when the
// input has the wrong shape.
namespace expectation {
inline constexpr std::string_view challenge = "struct Challenge";
inline constexpr std::string_view solution_data = "struct SolutionData";
inline constexpr std::string_view field_identifier = "field identifier";
inline constexpr std::string_view solution = "a base64 encoded, compressed, binary-serialised Solution";
inline constexpr std::string_view track = "a string of the form 'key=value,key=value'";
}  // namespace expectation

// Releases every clause of a challenge built by the challenge library (the
// generator) and the clause list itself, leaving the challenge empty.
void release_challenge(Challenge& challenge);

}  // namespace satisfiability
