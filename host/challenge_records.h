// The challenge exactly as it is handed to a module: one array of clause
// records and the literals they point to, and nothing else. Readers and the
// generator build it directly, sized from the counts they know up front, so
// that the host holds one copy of the formula; the saves are checked against
// these same records.
//
// The records are plain memory owned by this object, so a child process
// forked after the challenge is built sees them unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "abi/boundary_layout.h"

namespace host {

// The record array is mapped memory of its own: its pages are taken only as
// clauses arrive, so a header that announces far more clauses than the
// input holds costs nothing but address space.
struct UnmapRecords {
  void operator()(sat_abi::Clause* records) const;
  uint64_t bytes = 0;
};

class HostChallenge {
 public:
  HostChallenge() = default;
  // A formula written out in code; copied into the record form.
  HostChallenge(const std::vector<std::vector<int32_t>>& clauses, const uint8_t (&seed)[32], uint64_t variable_count);
  // Takes over records built elsewhere (the challenge library's generator);
  // `release` gives them back when this object ends.
  using Releaser = void (*)(sat_abi::Challenge& records);
  static HostChallenge adopt(const sat_abi::Challenge& records, Releaser release);

  HostChallenge(HostChallenge&& other) noexcept;
  HostChallenge& operator=(HostChallenge&& other) noexcept;
  ~HostChallenge();

  // The boundary form, valid while this object lives and is not moved from.
  const sat_abi::Challenge& view() const { return view_; }
  uint64_t variable_count() const { return view_.variable_count; }
  uint64_t clause_count() const { return view_.clauses.length; }
  std::span<const int32_t> clause(uint64_t index) const {
    const sat_abi::Clause& record = view_.clauses.data[index];
    return {record.data, record.length};
  }
  uint64_t literal_count() const;
  void set_seed(const uint8_t (&seed)[32]);

 private:
  friend class ChallengeBuilder;
  void release();

  sat_abi::Challenge view_{};
  std::unique_ptr<sat_abi::Clause[], UnmapRecords> records_;
  std::vector<std::unique_ptr<int32_t[]>> literal_blocks_;
  Releaser adopted_release_ = nullptr;
};

// Builds a HostChallenge clause by clause into a record array of exactly
// the announced clause count. Literals go into blocks of a fixed size (the
// first no larger than the announced clauses need at three literals each,
// so that a small formula takes a small block), so nothing
// is ever grown by doubling and no literal is copied twice, except the few
// of a clause that spills over the end of a block.
class ChallengeBuilder {
 public:
  ChallengeBuilder(uint64_t clause_count, uint64_t variable_count);

  void add_literal(int32_t literal) {
    if (block_used_ == block_capacity_) spill_clause();
    block_[block_used_++] = literal;
  }
  // Ends the open clause; at most `clause_count` clauses can be ended.
  void end_clause();
  uint64_t clauses_ended() const { return challenge_.view_.clauses.length; }
  uint64_t open_clause_length() const { return block_used_ - clause_start_; }
  // The challenge, once exactly `clause_count` clauses have been ended.
  HostChallenge finish();

 private:
  void spill_clause();

  HostChallenge challenge_;
  int32_t* block_ = nullptr;
  uint64_t block_capacity_ = 0;
  uint64_t block_used_ = 0;
  uint64_t clause_start_ = 0;
};

}  // namespace host
