/*
 * Builds, moves and frees the clause records handed to a module. The builder maps the record array
 * for the announced clause count and appends literals to heap blocks; each ended, non-empty clause
 * points into the current block. Blocks are never resized and change owner by pointer, so those
 * addresses survive later spills and moves. Adopted records bring their own release function
 * instead, and both kinds end through the same release path.
 */
#include "host/challenge_records.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace host {
namespace {

// Later blocks hold this many literals: large enough that a block's tail
// left unused by a spilled clause costs nothing that shows.
constexpr uint64_t literals_per_block = uint64_t{1} << 20;

}  // namespace

void UnmapRecords::operator()(sat_abi::Clause* records) const {
  // The deleter carries the mapping's size because munmap needs it.
  if (records != nullptr) munmap(records, bytes);
}

HostChallenge::HostChallenge(const std::vector<std::vector<int32_t>>& clauses, const uint8_t (&seed)[32],
                             uint64_t variable_count) {
  ChallengeBuilder builder(clauses.size(), variable_count);
  for (const std::vector<int32_t>& clause : clauses) {
    for (int32_t literal : clause) builder.add_literal(literal);
    builder.end_clause();
  }
  *this = builder.finish();
  // Set last, since the assignment above replaces the whole view, seed included.
  set_seed(seed);
}

HostChallenge HostChallenge::adopt(const sat_abi::Challenge& records, Releaser release) {
  HostChallenge challenge;
  challenge.view_ = records;
  challenge.adopted_release_ = release;
  return challenge;
}

HostChallenge::HostChallenge(HostChallenge&& other) noexcept { *this = std::move(other); }

HostChallenge& HostChallenge::operator=(HostChallenge&& other) noexcept {
  if (this == &other) return *this;
  // What this object held goes first, while view_ still describes it for an adopted release
  // function.
  release();
  view_ = other.view_;
  records_ = std::move(other.records_);
  literal_blocks_ = std::move(other.literal_blocks_);
  adopted_release_ = other.adopted_release_;
  other.view_ = {};
  // Without this both objects would give the same adopted records back.
  other.adopted_release_ = nullptr;
  return *this;
}

HostChallenge::~HostChallenge() { release(); }

void HostChallenge::release() {
  // Runs before the clauses are cleared below, as it needs their pointers; clearing it makes a
  // repeated release harmless.
  if (adopted_release_ != nullptr) adopted_release_(view_);
  adopted_release_ = nullptr;
  records_.reset();
  literal_blocks_.clear();
  view_.clauses = {0, nullptr, 0};
}

uint64_t HostChallenge::literal_count() const {
  uint64_t total = 0;
  for (uint64_t i = 0; i < clause_count(); ++i) total += view_.clauses.data[i].length;
  return total;
}

void HostChallenge::set_seed(const uint8_t (&seed)[32]) { std::memcpy(view_.seed, seed, sizeof seed); }

ChallengeBuilder::ChallengeBuilder(uint64_t clause_count, uint64_t variable_count) {
  sat_abi::Challenge& view = challenge_.view_;
  view.variable_count = variable_count;
  if (clause_count > 0) {
    if (clause_count > SIZE_MAX / sizeof(sat_abi::Clause)) throw std::bad_alloc();
    const std::size_t bytes = clause_count * sizeof(sat_abi::Clause);
    void* records = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (records == MAP_FAILED) throw std::bad_alloc();
    challenge_.records_ = {static_cast<sat_abi::Clause*>(records), UnmapRecords{bytes}};
    view.clauses = {clause_count, challenge_.records_.get(), 0};
  }
  // Three literals per clause within bounds: 2 clauses give 16, 1000 give 3000, and a million are
  // capped at 1048576.
  const uint64_t first_block = std::clamp<uint64_t>(clause_count * 3, 16, literals_per_block);
  challenge_.literal_blocks_.push_back(std::make_unique_for_overwrite<int32_t[]>(first_block));
  block_ = challenge_.literal_blocks_.back().get();
  block_capacity_ = first_block;
}

void ChallengeBuilder::end_clause() {
  sat_abi::GrowableArray<sat_abi::Clause>& clauses = challenge_.view_.clauses;
  if (clauses.length == clauses.capacity) throw std::logic_error("more clauses ended than the builder was given");
  const uint64_t length = block_used_ - clause_start_;
  // An empty clause gets a null pointer, so it never refers to a block; spill_clause relies on
  // that when it drops one.
  clauses.data[clauses.length++] = {length, length == 0 ? nullptr : block_ + clause_start_, length};
  clause_start_ = block_used_;
}

// The open clause moves to the start of a fresh block, which holds at
// least twice its literals so that a long clause spills only a few times.
void ChallengeBuilder::spill_clause() {
  const uint64_t open = block_used_ - clause_start_;
  const uint64_t capacity = std::max(literals_per_block, 2 * open);
  auto block = std::make_unique_for_overwrite<int32_t[]>(capacity);
  // Copied before the old block can be dropped. Ended clauses that point into it imply a nonzero
  // clause_start_, which keeps it. With 700000 open literals the new block holds 1400000.
  std::copy(block_ + clause_start_, block_ + block_used_, block.get());
  // A block that holds nothing but the open clause is given back.
  if (clause_start_ == 0) challenge_.literal_blocks_.pop_back();
  challenge_.literal_blocks_.push_back(std::move(block));
  block_ = challenge_.literal_blocks_.back().get();
  block_capacity_ = capacity;
  block_used_ = open;
  clause_start_ = 0;
}

HostChallenge ChallengeBuilder::finish() {
  const sat_abi::GrowableArray<sat_abi::Clause>& clauses = challenge_.view_.clauses;
  if (clauses.length != clauses.capacity) throw std::logic_error("the builder was given more clauses than were ended");
  // The storage leaves with the result while block_ still points into it, so a finished builder
  // must not be given more literals.
  return std::move(challenge_);
}

}  // namespace host
