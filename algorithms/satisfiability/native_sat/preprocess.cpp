#include "algorithms/satisfiability/native_sat/preprocess.h"

#include <utility>

#include "challenges/satisfiability/literal_set.h"
#include "support/fatal_error.h"

namespace native_sat {
namespace {

using satisfiability::HashKeys;
using satisfiability::LiteralSet;

// Two's-complement negation that wraps: -(-2^31) is -2^31 and -0 is 0.
Literal negation_of(Literal literal) { return static_cast<Literal>(0u - static_cast<uint32_t>(literal)); }

// Keeps the first occurrence of each literal. A repeat is overwritten by the
// clause's last literal, which is examined next at the same position. One
// probe per literal: the insertion itself says whether it was already there.
void remove_duplicate_literals(Clause& clause, const HashKeys& keys) {
  LiteralSet seen(keys, clause.size());
  uint64_t j = 0;
  while (j < clause.size()) {
    if (seen.insert(clause[j]))
      ++j;
    else
      clause.swap_remove(j);
  }
}

// The set is walked in its own (per-process) order; only whether some
// literal meets its negation matters, never which one is found first.
bool is_tautology(const Clause& clause) {
  LiteralSet literals(satisfiability::fresh_process_hash_keys(), clause.size());
  for (const Literal literal : clause) literals.insert(literal);
  return literals.any_of([&literals](Literal literal) { return literals.contains(negation_of(literal)); });
}

// The variable index of a literal met by propagation, checked against n.
uint64_t checked_variable(Literal literal, uint64_t variable_count) {
  const int32_t magnitude_less_one = static_cast<int32_t>(variable_of(literal));
  const int64_t index = magnitude_less_one;
  if (index < 0 || static_cast<uint64_t>(index) >= variable_count)
    support::fatal_error("clause literal names a variable above the challenge's variable count");
  return static_cast<uint64_t>(index);
}

enum class PassResult { unchanged, changed, unsatisfiable };

// One propagation pass from `input` into `output`. Flags set here apply at
// once to the clauses after the forcing one.
PassResult propagation_pass(const ClauseList& input, ClauseList& output, SimplifiedFormula& formula,
                            uint64_t variable_count) {
  uint8_t* const forced_true = formula.forced_true.data();
  uint8_t* const forced_false = formula.forced_false.data();
  bool changed = false;
  for (const Clause& clause : input) {
    if (clause.empty()) return PassResult::unsatisfiable;
    Clause kept = Clause::with_capacity(clause.size());
    bool satisfied = false;
    for (const Literal literal : clause) {
      const uint64_t v = checked_variable(literal, variable_count);
      // Both flags read once and picked by the sign without a branch: in a
      // random formula the sign is as often one as the other, and a branch
      // on it would be mispredicted half the time.
      const uint8_t is_true = forced_true[v];
      const uint8_t is_false = forced_false[v];
      if ((literal > 0 ? is_true : is_false) != 0) {
        satisfied = true;
        break;
      }
      const bool forced = (is_true | is_false) != 0;
      changed |= forced;
      if (!forced) kept.push(literal);
    }
    if (satisfied) {
      changed = true;
      continue;
    }
    if (kept.empty()) return PassResult::unsatisfiable;
    if (kept.size() == 1) {
      const Literal unit = kept[0];
      if (unit > 0)
        forced_true[variable_of(unit)] = 1;
      else
        forced_false[variable_of(unit)] = 1;
      changed = true;
      continue;
    }
    output.push(std::move(kept));
  }
  return changed ? PassResult::changed : PassResult::unchanged;
}

}  // namespace

ClauseList copy_clauses(const sat_abi::Challenge& challenge) {
  const auto& source = challenge.clauses;
  auto clauses = ClauseList::with_capacity(source.length);
  for (uint64_t i = 0; i < source.length; ++i) {
    const sat_abi::Clause& clause = source.data[i];
    auto copy = Clause::with_capacity(clause.length);
    copy.append(clause.data, clause.length);
    clauses.push(std::move(copy));
  }
  return clauses;
}

void remove_duplicates_and_tautologies(ClauseList& clauses, const uint8_t (&seed)[sat_abi::seed_bytes]) {
  const HashKeys duplicate_keys = satisfiability::seeded_hasher(seed);
  for (uint64_t i = clauses.size(); i-- > 0;) {
    Clause& clause = clauses[i];
    if (clause.size() > 1) remove_duplicate_literals(clause, duplicate_keys);
    if (is_tautology(clause)) clauses.swap_remove(i);
  }
}

void propagate_units(SimplifiedFormula& formula, uint64_t variable_count) {
  while (!formula.clauses.empty()) {
    ClauseList output = ClauseList::with_capacity(formula.clauses.size());
    const PassResult result = propagation_pass(formula.clauses, output, formula, variable_count);
    if (result == PassResult::unsatisfiable) {
      formula.unsatisfiable = true;
      return;
    }
    if (result == PassResult::unchanged) {
      formula.last_pass_input = std::move(formula.clauses);
      formula.clauses = std::move(output);
      return;
    }
    formula.clauses = std::move(output);
  }
}

SimplifiedFormula preprocess_clauses(ClauseList clauses, uint64_t variable_count,
                                     const uint8_t (&seed)[sat_abi::seed_bytes]) {
  remove_duplicates_and_tautologies(clauses, seed);
  SimplifiedFormula formula;
  formula.clauses = std::move(clauses);
  formula.forced_true = support::Vec<uint8_t>::zeroed(variable_count);
  formula.forced_false = support::Vec<uint8_t>::zeroed(variable_count);
  propagate_units(formula, variable_count);
  return formula;
}

}  // namespace native_sat
