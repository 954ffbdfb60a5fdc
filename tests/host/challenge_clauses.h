// The clauses of a challenge's records as plain vectors, for comparing
// what a reader built with what a test expects.
#pragma once

#include <cstdint>
#include <vector>

#include "host/challenge_records.h"

namespace satrun_test {

using Clauses = std::vector<std::vector<int32_t>>;

inline Clauses clauses_of(const host::HostChallenge& challenge) {
  Clauses clauses;
  for (uint64_t i = 0; i < challenge.clause_count(); ++i)
    clauses.emplace_back(challenge.clause(i).begin(), challenge.clause(i).end());
  return clauses;
}

}  // namespace satrun_test
