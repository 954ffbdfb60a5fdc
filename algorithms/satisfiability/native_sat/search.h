// The local search: a focused random walk. Each step draws one 64-bit word,
// picks a listed unsatisfied clause with it, moves a random literal of that
// clause to the front, and flips a variable that breaks nothing if there is
// one, else with probability `noise` the front literal's variable, else the
// variable of least score (1000 times its break count plus its occurrence
// total).
//
// The loop is written once over a walk, which owns the clauses' layout, the
// choice of the variable and the flip: ListWalk over the state's own lists,
// or PackedWalk over a packed copy with break counts kept by the flips. Both
// make the same decisions; the layout only changes the speed.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "algorithms/satisfiability/native_sat/list_walk.h"
#include "algorithms/satisfiability/native_sat/packed_formula.h"
#include "algorithms/satisfiability/native_sat/packed_walk.h"
#include "algorithms/satisfiability/native_sat/schedule.h"
#include "algorithms/satisfiability/native_sat/solver_state.h"
#include "challenges/satisfiability/random_sources.h"

namespace native_sat {

enum class SearchOutcome { solved, budget_spent };

struct SearchResult {
  SearchOutcome outcome;
  uint64_t flips;
};

// Observers see every flipped variable, and may also take the step's
// clause first (operator()(clause, variable)); the product passes this one.
struct IgnoreFlips {
  void operator()(uint64_t /*variable*/) const {}
};

template <typename Observer>
[[gnu::always_inline]] inline void observe_flip(Observer& on_flip, uint64_t clause, uint64_t v) {
  if constexpr (std::is_invocable_v<Observer&, uint64_t, uint64_t>)
    on_flip(clause, v);
  else
    on_flip(v);
}

// The draw the next step will make, from a copy of the generator.
inline uint64_t next_draw(satisfiability::Xoshiro256ppStream rng) { return rng.next64(); }

// The next step's first picks are read ahead this many deep: the first
// listed entry and the two it falls back on when the ones before are stale
// (on generated formulas a step meets some 1.3 stale entries).
inline constexpr uint64_t read_ahead_picks = 3;

// Reads ahead the clauses the next step may pick, before this step's flip,
// so that their cache misses overlap the flip's. The flip of v appends
// exactly `appended` entries (v's break count), so the list's length at the
// next pick, and with the next draw the position it picks, are known now;
// a stale entry there is swap-removed and the pick repeated one shorter.
// Entries the flip will append, and the moves of those swap-removals, are
// not known yet and are not read ahead. Only reads ahead; decides nothing.
template <typename Walk>
[[gnu::always_inline]] inline void read_ahead_next_picks(const Walk& walk, const support::Vec<uint64_t>& unsat,
                                                         uint64_t next_r, uint64_t appended) {
  const uint64_t listed_now = unsat.size();
  uint64_t listed = listed_now + appended;
  for (uint64_t k = 0; k < read_ahead_picks && listed > 0; ++k, --listed) {
    const uint64_t position = next_r % listed;
    if (position < listed_now) walk.read_ahead_clause(unsat[position]);
  }
}

// The literal a step moves to the front: r mod k, with the common
// three-literal clause taken by a division the compiler turns into a
// multiplication.
inline uint64_t pick_literal_position(uint64_t r, uint64_t length) {
  if (length == 3) return r % 3;
  return satisfiability::modulo_pick(r, length);
}

// Runs steps s = 0, 1, ... until no listed clause is unsatisfied (solved) or
// `schedule.max_flips` flips have been made (budget spent). Requires
// max_flips > 0; `controller` starts at the base noise and the initial list
// length. The flip that uses up the budget is not checked for a solution.
// `ReadsAhead` is fixed per loop, so that a formula within the caches runs a
// loop without the read-ahead's code in it.
template <bool ReadsAhead, typename Walk, typename Observer>
SearchResult run_steps(Walk& walk, support::Vec<uint64_t>& unsat, satisfiability::Xoshiro256ppStream& rng,
                       const SearchSchedule& schedule, NoiseController& controller, Observer&& on_flip) {
  uint64_t walk_threshold = satisfiability::scaled_threshold(controller.noise);
  // Walks the positive multiples of adjust_interval: the controller test
  // "s > 0 and s mod adjust_interval = 0" without a division per step.
  uint64_t next_adjustment = schedule.adjust_interval;

  for (uint64_t s = 0;;) {
    if (s == next_adjustment && s > 0) {
      adjust_noise(controller, schedule.reset_threshold, unsat.size());
      walk_threshold = satisfiability::scaled_threshold(controller.noise);
      next_adjustment += schedule.adjust_interval;
    }
    if (unsat.empty()) return {SearchOutcome::solved, s};

    // The step's only draw: it picks the clause (again after each stale
    // entry it removes), the literal moved to the front, and the walk.
    const uint64_t r = rng.next64();
    uint64_t clause_index;
    for (;;) {
      const uint64_t pos = satisfiability::modulo_pick(r, unsat.size());
      clause_index = unsat[pos];
      if (!walk.is_satisfied(clause_index)) break;
      unsat.swap_remove(pos);
      if (unsat.empty()) return {SearchOutcome::solved, s};
    }

    Literal* const literals = walk.clause_begin(clause_index);
    const uint64_t length = walk.clause_length(clause_index);
    if (length > 1) {
      const uint64_t j = pick_literal_position(r, length);
      std::swap(literals[0], literals[j]);
    }

    const uint64_t v = walk.pick(literals, length, r, walk_threshold);
    if constexpr (ReadsAhead) read_ahead_next_picks(walk, unsat, next_draw(rng), walk.appended_by_flip(v));
    walk.flip(v);
    observe_flip(on_flip, clause_index, v);

    ++s;
    if (s == schedule.max_flips) return {SearchOutcome::budget_spent, s};
  }
}

// The steps with or without the read-ahead, as the walk chose for its
// formula.
template <typename Walk, typename Count, typename Observer>
SearchResult run_steps_of(Walk& walk, SolverState<Count>& state, const SearchSchedule& schedule,
                          NoiseController& controller, Observer&& on_flip) {
  if (walk.reads_ahead) return run_steps<true>(walk, state.unsat_clauses, state.rng, schedule, controller, on_flip);
  return run_steps<false>(walk, state.unsat_clauses, state.rng, schedule, controller, on_flip);
}

enum class SearchLayout { lists, packed };

// The packed layout wherever its 32-bit offsets hold the formula. Measured
// on generated 3-literal formulas (in-process, paired by seed on one
// processor), the packed walk makes 1.3 to 1.6 times the flips per second
// of the list walk up to 100,000 variables, and with the next step's picks
// read ahead some 1.4 times at 1,000,000 (ratio 4.0), where its copy no
// longer stays in the caches either. Its copy replaces the state's
// occurrence lists, which it releases, so it adds nothing to the peak.
inline SearchLayout choose_search_layout(uint64_t clause_count, uint64_t literal_total) {
  return fits_packed_formula(clause_count, literal_total) ? SearchLayout::packed : SearchLayout::lists;
}

// The search in the given layout; `packed` requires fits_packed_formula.
// Either way the state ends as the steps left it: assignment, true counts,
// unsatisfied list and the literal order of every clause; the packed layout
// releases the occurrence lists.
template <typename Count, typename Observer = IgnoreFlips>
SearchResult run_search_in(SearchLayout layout, SolverState<Count>& state, const SearchSchedule& schedule,
                           NoiseController& controller, Observer&& on_flip = Observer{}) {
  if (layout == SearchLayout::packed) {
    PackedWalk<Count> walk(state);
    const SearchResult result = run_steps_of(walk, state, schedule, controller, on_flip);
    walk.finish();
    return result;
  }
  ListWalk<Count> walk(state);
  return run_steps_of(walk, state, schedule, controller, on_flip);
}

// The search in the layout chosen for the state's formula.
template <typename Count, typename Observer = IgnoreFlips>
SearchResult run_search(SolverState<Count>& state, const SearchSchedule& schedule, NoiseController& controller,
                        Observer&& on_flip = Observer{}) {
  uint64_t literal_total = 0;
  for (const Clause& clause : state.clauses) literal_total += clause.size();
  const SearchLayout layout = choose_search_layout(state.clauses.size(), literal_total);
  return run_search_in(layout, state, schedule, controller, on_flip);
}

}  // namespace native_sat
