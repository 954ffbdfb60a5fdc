// Whether a challenge can be solved on this machine at all, decided from its
// counts before anything large is allocated: the host's clause records plus
// the working state the module builds from them must fit the machine's
// memory. A challenge that does not fit is refused with the need and the
// memory named, instead of the module dying half way through a failed
// allocation.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct ChallengeSize {
  uint64_t variables = 0;
  uint64_t clauses = 0;
  uint64_t literals = 0;
};

// The module's working state per variable: its forced-true, forced-false
// and assignment bytes, and one positive and one negative occurrence list
// record of three 64-bit words each. (tests/host keeps this equal to the
// module's own state layout.)
inline constexpr uint64_t module_bytes_per_variable = 3 * 1 + 2 * 24;
// Per clause: the two private clause lists' records and the allocator's
// header of each clause block, the clause's true-literal count and its
// place in the list of unsatisfied clauses.
inline constexpr uint64_t module_bytes_per_clause = 2 * (24 + 16) + 1 + 8;
// Per literal: its place in both clause lists and one occurrence entry.
inline constexpr uint64_t module_bytes_per_literal = 2 * 4 + 8;

// The host's records: one 24-byte record per clause and the literals.
double host_record_bytes(const ChallengeSize& size);
double module_state_bytes(const ChallengeSize& size);
// Physical memory; infinity when the system does not say.
double machine_memory_bytes();

// InputError "<what>: ..." when the records and the module's state together
// exceed the machine's memory.
void refuse_unless_solvable(const ChallengeSize& size, const std::string& what);
// InputError "<what>: ..." when the records alone exceed it (for the
// commands that never call a module).
void refuse_unless_records_fit(const ChallengeSize& size, const std::string& what);

// The memory this process may fill: the machine's, or less when an
// address-space or data limit (ulimit -v, ulimit -d) says so.
double usable_memory_bytes();
// For a reader whose literals grow as they are read (a clause of 3e9
// literals under a header of one clause): InputError "<what>: ..." when the
// records of the literals read so far, with room to copy the longest clause
// once more (three times their 4 bytes), exceed usable_memory_bytes().
// Called as the literal count doubles, so it costs nothing per literal.
void refuse_unless_literals_fit(const ChallengeSize& size, const std::string& what);

}  // namespace host
