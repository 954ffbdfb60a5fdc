/*
 * Gives back a challenge's memory from the inside out, each clause's literals before the list
 * holding them.
 */
#include "challenges/satisfiability/records.h"

#include "support/growable_array.h"

namespace satisfiability {

void release_challenge(Challenge& challenge) {
  auto clauses = support::Vec<Clause>::adopt(challenge.clauses);
  for (Clause& clause : clauses) support::Vec<Literal>::adopt(clause);
  challenge.clauses = {0, nullptr, 0};
}

}  // namespace satisfiability
