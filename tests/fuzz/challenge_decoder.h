// The challenges of the entry point's fuzz target, decoded from bytes. The
// solver's flip budget is large for small formulas, so the decoder keeps the
// formulas tiny and satisfiable: every clause with a literal in range is
// made true under an assignment planted in the input. The same decoder turns
// the saved inputs into challenges for the loaded modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi/boundary_layout.h"
#include "boundary/hyperparameter_gate.h"

namespace fuzz_challenge {

constexpr uint64_t most_variables = 16;
constexpr uint64_t most_clauses = 48;
constexpr uint64_t longest_clause = 40;

// Reads the fuzzer's bytes front to back; past the end every byte is 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return position_ >= size_; }
  uint8_t next() { return done() ? 0 : data_[position_++]; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

enum class Hyperparameters : uint8_t {
  absent,
  empty_object,
  nested_object,
  rejected,
  empty_text,
  from_input,  // up to 511 bytes of the input, whatever they hold
};

struct Case {
  uint64_t variable_count = 0;
  uint8_t seed[sat_abi::seed_bytes] = {};
  std::vector<std::vector<int32_t>> clauses;
  bool refuse_saves = false;
  Hyperparameters hyperparameters = Hyperparameters::absent;
  std::string text_from_input;  // the text when `hyperparameters` is from_input
  bool well_formed = true;      // no literal outside 1..n in magnitude, no empty clause
};

// Layout of the input: options, variable count, four seed bytes (repeated
// over the seed), two bytes of planted assignment, for a text taken from the
// input its length (two bytes) and its bytes, then clauses, each a header
// byte (its length) followed by one byte per literal.
inline Case decode(ByteReader& in) {
  Case c;
  const uint8_t options = in.next();
  c.refuse_saves = (options & 1) != 0;
  c.hyperparameters = static_cast<Hyperparameters>(((options >> 1) & 7) % 6);
  const uint8_t count = in.next();
  // A count of 2^63 or more cannot be allocated: "capacity overflow".
  c.variable_count = (options & 0x80) != 0 ? (uint64_t{1} << 63) + count : count % (most_variables + 1);
  c.well_formed = c.variable_count <= most_variables;
  // Literals are drawn against the count where it is small; a huge count
  // only ever sees literals of the 32-bit range.
  const int64_t n =
      c.variable_count <= most_variables ? static_cast<int64_t>(c.variable_count) : int64_t{INT32_MAX} - 1;
  for (size_t i = 0; i < 4; ++i) c.seed[i] = in.next();
  for (size_t i = 4; i < sat_abi::seed_bytes; ++i) c.seed[i] = c.seed[i % 4];
  const uint8_t planted_low = in.next();
  const uint16_t planted = static_cast<uint16_t>(planted_low | in.next() << 8);
  const auto planted_true = [planted](int64_t variable) { return ((planted >> ((variable - 1) % 16)) & 1) != 0; };

  if (c.hyperparameters == Hyperparameters::from_input) {
    const uint8_t length_low = in.next();
    const uint64_t length = length_low | (in.next() & 1) << 8;
    for (uint64_t i = 0; i < length && !in.done(); ++i) c.text_from_input.push_back(static_cast<char>(in.next()));
  }

  while (!in.done() && c.clauses.size() < most_clauses) {
    const uint8_t header = in.next();
    const uint64_t length = (header & 0x80) != 0 ? 8 + header % (longest_clause - 7) : header % 6;
    std::vector<int32_t> clause;
    for (uint64_t i = 0; i < length; ++i) {
      const uint8_t b = in.next();
      int64_t literal;
      switch (b) {
        case 0: literal = 0; break;
        case 1: literal = INT32_MIN; break;
        case 2: literal = INT32_MAX; break;
        case 3: literal = n + 1; break;
        case 4: literal = -(n + 1); break;
        default: {
          const int64_t variable = c.variable_count == 0 || c.variable_count > most_variables ? 1 : (b >> 1) % n + 1;
          literal = (b & 1) != 0 ? -variable : variable;
        }
      }
      const bool in_range = literal != 0 && literal >= -n && literal <= n && c.variable_count <= most_variables;
      if (!in_range) c.well_formed = false;
      clause.push_back(static_cast<int32_t>(literal));
    }
    if (clause.empty()) c.well_formed = false;
    // Make the clause true under the planted assignment through its first
    // literal in range, if it has one.
    bool satisfied = false;
    int32_t* first_in_range = nullptr;
    for (int32_t& literal : clause) {
      if (literal == 0 || literal == INT32_MIN || literal > n || literal < -n) continue;
      const int64_t variable = literal < 0 ? -int64_t{literal} : literal;
      if (first_in_range == nullptr) first_in_range = &literal;
      if ((literal > 0) == planted_true(variable)) satisfied = true;
    }
    if (!satisfied && first_in_range != nullptr) *first_in_range = -*first_in_range;
    c.clauses.push_back(std::move(clause));
  }
  return c;
}

// The hyperparameter text of a case as the host hands it over: absent, or a
// text in a buffer of `text.size() + spare` bytes (no buffer when that is 0).
struct TextChoice {
  bool present = false;
  std::string_view text;
  uint64_t spare = 0;
  bool rejected = false;  // the gate turns it away
};

inline TextChoice text_choice(const Case& c) {
  switch (c.hyperparameters) {
    case Hyperparameters::absent: return {};
    case Hyperparameters::empty_text: return {true, "", 0, true};
    case Hyperparameters::empty_object: return {true, " {} ", 3, false};
    case Hyperparameters::nested_object: return {true, "{\"b\":[1,-2,3.5,{\"a\":null}],\"a\":\"x\\n\"}", 3, false};
    case Hyperparameters::rejected: return {true, "{\"a\":1,}", 3, true};
    case Hyperparameters::from_input: {
      const std::string_view text = c.text_from_input;
      const bool accepted =
          boundary::run_hyperparameter_gate(reinterpret_cast<const uint8_t*>(text.data()), text.size()).accepted;
      return {true, text, 1, !accepted};
    }
  }
  return {};
}

// Whether `values` satisfies every clause; all literals must be in range.
inline bool satisfies(const std::vector<std::vector<int32_t>>& clauses, const std::vector<uint8_t>& values) {
  for (const auto& clause : clauses) {
    bool any = false;
    for (int32_t literal : clause) {
      const uint64_t variable = literal < 0 ? -int64_t{literal} : literal;
      any = any || (values[variable - 1] == 1) == (literal > 0);
    }
    if (!any) return false;
  }
  return true;
}

}  // namespace fuzz_challenge
