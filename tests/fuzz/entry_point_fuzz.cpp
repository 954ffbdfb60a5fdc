// A challenge decoded from the fuzzer's bytes, solved in-process through the
// exported entry point. Whatever the challenge holds (literals 0, -2^31 or
// beyond the variable count, empty, duplicate, tautological or long clauses,
// no variables, a variable count too large to allocate, a callback that
// refuses every save, any hyperparameter text), the call must return
// success or the barrier's error, every saved assignment must have one 0/1
// entry per variable, and afterwards every byte of the call must be back.
// The decoder (challenge_decoder.h) keeps formulas tiny and satisfiable, so
// a run that claims a solution is checked clause by clause.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "abi/boundary_layout.h"
#include "tests/fuzz/challenge_decoder.h"
#include "tests/fuzz/checked_heap.h"

extern "C" sat_abi::ResultWord entry_point(const sat_abi::Challenge* challenge, void* callback_object,
                                           const sat_abi::SaveCallbackTable* callback_table,
                                           const sat_abi::HyperparameterText* hyperparameters);

namespace {

using namespace fuzz_challenge;

constexpr std::string_view barrier_message = "Panic occurred calling solve_challenge";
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
sat_abi::HyperparameterText hyperparameter_record(const TextChoice& choice) {
  if (!choice.present) return {sat_abi::hyperparameters_absent, nullptr, 0};
  const uint64_t capacity = choice.text.size() + choice.spare;
  if (capacity == 0) return {0, nullptr, 0};
  auto* buffer = static_cast<uint8_t*>(host_allocate(capacity, 1));
  std::memcpy(buffer, choice.text.data(), choice.text.size());
  return {capacity, buffer, choice.text.size()};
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
  const TextChoice choice = text_choice(c);
  const sat_abi::HyperparameterText text = hyperparameter_record(choice);
  const sat_abi::ResultWord result = entry_point(&challenge, &saves, &save_table, &text);

  if (result != sat_abi::success) {
    sat_abi::ErrorObject* error = sat_abi::error_of(result);
    char buffer[64];
    const uint64_t length = error->table->display(error, buffer, sizeof buffer);
    if (std::string_view(buffer, length < sizeof buffer ? length : sizeof buffer) != barrier_message)
      checked_heap::fail("error result other than the barrier's message");
    error->table->release(error);
  }
  const bool text_rejected = choice.rejected;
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
  if (c.well_formed && saves.assignments.size() > 1 && !satisfies(c.clauses, saves.assignments.back()))
    checked_heap::fail("saved solution leaves a clause unsatisfied");

  const checked_heap::Totals after = checked_heap::totals();
  if (after.live_blocks != before.live_blocks || after.live_bytes != before.live_bytes)
    checked_heap::fail("entry point kept memory after the call");
  return 0;
}
