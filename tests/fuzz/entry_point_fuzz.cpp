// A challenge decoded from the fuzzer's bytes, solved in-process through the
// exported entry point. Whatever the challenge holds (literals 0, -2^31 or
// beyond the variable count, empty, duplicate, tautological or long clauses,
// no variables, a variable count too large to allocate, a callback that
// refuses every save, a rejected hyperparameter text), the call must return
// success or the barrier's error, every saved assignment must have one 0/1
// entry per variable, and afterwards every byte of the call must be back.
//
// The solver's flip budget is large for small formulas, so the decoder keeps
// the formulas tiny and satisfiable: every clause with a literal in range is
// made true under an assignment planted in the input. A run that claims a
// solution is then checked clause by clause.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "abi/boundary_layout.h"
#include "tests/fuzz/checked_heap.h"

extern "C" sat_abi::ResultWord entry_point(const sat_abi::Challenge* challenge,
                                           void* callback_object,
                                           const sat_abi::SaveCallbackTable* callback_table,
                                           const sat_abi::HyperparameterText* hyperparameters);

namespace {

constexpr std::string_view barrier_message = "Panic occurred calling solve_challenge";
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

enum class Hyperparameters : uint8_t { absent, empty_object, nested_object, rejected, empty_text };

struct Case {
  uint64_t variable_count = 0;
  uint8_t seed[sat_abi::seed_bytes] = {};
  std::vector<std::vector<int32_t>> clauses;
  bool refuse_saves = false;
  Hyperparameters hyperparameters = Hyperparameters::absent;
  bool well_formed = true;  // no literal outside 1..n in magnitude, no empty clause
};

// Layout of the input: options, variable count, four seed bytes (repeated
// over the seed), two bytes of planted assignment, then clauses, each a
// header byte (its length) followed by one byte per literal.
Case decode(ByteReader& in) {
  Case c;
  const uint8_t options = in.next();
  c.refuse_saves = (options & 1) != 0;
  c.hyperparameters = static_cast<Hyperparameters>(((options >> 1) & 7) % 5);
  const uint8_t count = in.next();
  // A count of 2^63 or more cannot be allocated: "capacity overflow".
  c.variable_count = (options & 0x80) != 0 ? (uint64_t{1} << 63) + count : count % (most_variables + 1);
  c.well_formed = c.variable_count <= most_variables;
  // Literals are drawn against the count where it is small; a huge count
  // only ever sees literals of the 32-bit range.
  const int64_t n = c.variable_count <= most_variables ? static_cast<int64_t>(c.variable_count)
                                                       : int64_t{INT32_MAX} - 1;
  for (size_t i = 0; i < 4; ++i) c.seed[i] = in.next();
  for (size_t i = 4; i < sat_abi::seed_bytes; ++i) c.seed[i] = c.seed[i % 4];
  const uint16_t planted = static_cast<uint16_t>(in.next() | in.next() << 8);
  const auto planted_true = [planted](int64_t variable) {
    return ((planted >> ((variable - 1) % 16)) & 1) != 0;
  };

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
          const int64_t variable = c.variable_count == 0 || c.variable_count > most_variables
                                       ? 1
                                       : (b >> 1) % n + 1;
          literal = (b & 1) != 0 ? -variable : variable;
        }
      }
      const bool in_range = literal != 0 && literal >= -n && literal <= n &&
                            c.variable_count <= most_variables;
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

struct Saves {
  bool refuse = false;
  std::vector<std::vector<uint8_t>> assignments;
};

// The callback's refusal: an error object of the host's own, which the
// solver must release through its table.
struct RefusalError {
  sat_abi::ErrorObject header;
};

void release_refusal(sat_abi::ErrorObject* error) { delete reinterpret_cast<RefusalError*>(error); }
uint64_t display_refusal(const sat_abi::ErrorObject*, char*, uint64_t) { return 0; }
constexpr sat_abi::ErrorTable refusal_table = {release_refusal, display_refusal};

sat_abi::ResultWord save_solution(void* object, const sat_abi::Solution* solution) {
  auto& saves = *static_cast<Saves*>(object);
  const auto& assignment = solution->assignment;
  saves.assignments.emplace_back(assignment.data, assignment.data + assignment.length);
  if (!saves.refuse) return sat_abi::success;
  return sat_abi::result_of(&(new RefusalError{{&refusal_table}})->header);
}

sat_abi::ResultWord never_called(void*, const sat_abi::Solution*) {
  checked_heap::fail("save callback entry other than invoke_shared called");
}
void never_released(void*) { checked_heap::fail("save callback object released by the module"); }

constexpr sat_abi::SaveCallbackTable save_table = {never_released, sizeof(Saves), alignof(Saves),
                                                   never_called,   never_called,  save_solution};

// The text buffer passes to the module, so it comes from the shared heap.
sat_abi::HyperparameterText hyperparameter_record(Hyperparameters kind) {
  std::string_view text;
  switch (kind) {
    case Hyperparameters::absent: return {sat_abi::hyperparameters_absent, nullptr, 0};
    case Hyperparameters::empty_text: return {0, nullptr, 0};
    case Hyperparameters::empty_object: text = " {} "; break;
    case Hyperparameters::nested_object: text = "{\"b\":[1,-2,3.5,{\"a\":null}],\"a\":\"x\\n\"}"; break;
    case Hyperparameters::rejected: text = "{\"a\":1,}"; break;
  }
  const uint64_t capacity = text.size() + 3;
  auto* buffer = static_cast<uint8_t*>(host_allocate(capacity, 1));
  std::memcpy(buffer, text.data(), text.size());
  return {capacity, buffer, text.size()};
}

bool satisfies(const std::vector<std::vector<int32_t>>& clauses, const std::vector<uint8_t>& values) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const Case c = decode(in);
  const checked_heap::Totals before = checked_heap::totals();

  std::vector<sat_abi::Clause> records;
  for (const auto& clause : c.clauses)
    records.push_back({clause.size(), const_cast<int32_t*>(clause.data()), clause.size()});
  sat_abi::Challenge challenge{};
  challenge.clauses = {records.size(), records.data(), records.size()};
  std::memcpy(challenge.seed, c.seed, sizeof challenge.seed);
  challenge.variable_count = c.variable_count;

  Saves saves;
  saves.refuse = c.refuse_saves;
  const sat_abi::HyperparameterText text = hyperparameter_record(c.hyperparameters);
  const sat_abi::ResultWord result = entry_point(&challenge, &saves, &save_table, &text);

  if (result != sat_abi::success) {
    sat_abi::ErrorObject* error = sat_abi::error_of(result);
    char buffer[64];
    const uint64_t length = error->table->display(error, buffer, sizeof buffer);
    if (std::string_view(buffer, length < sizeof buffer ? length : sizeof buffer) != barrier_message)
      checked_heap::fail("error result other than the barrier's message");
    error->table->release(error);
  }
  const bool text_rejected = c.hyperparameters == Hyperparameters::rejected ||
                             c.hyperparameters == Hyperparameters::empty_text;
  if (c.variable_count <= most_variables && !text_rejected && saves.assignments.empty())
    checked_heap::fail("no initial save");
  for (const auto& assignment : saves.assignments) {
    if (assignment.size() != c.variable_count) checked_heap::fail("saved assignment of wrong length");
    for (uint8_t value : assignment)
      if (value > 1) checked_heap::fail("saved assignment entry other than 0 or 1");
  }
  if (!saves.assignments.empty())
    for (uint8_t value : saves.assignments.front())
      if (value != 0) checked_heap::fail("initial save not all false");
  if (c.well_formed && !text_rejected && result != sat_abi::success)
    checked_heap::fail("well-formed challenge ended in an error");
  if (c.well_formed && saves.assignments.size() > 1 &&
      !satisfies(c.clauses, saves.assignments.back()))
    checked_heap::fail("saved solution leaves a clause unsatisfied");

  const checked_heap::Totals after = checked_heap::totals();
  if (after.live_blocks != before.live_blocks || after.live_bytes != before.live_bytes)
    checked_heap::fail("entry point kept memory after the call");
  return 0;
}
