/*
 * Reads a JSON challenge record in one streaming pass, without building a document tree. Bytes
 * come from the InputStream through a buffer that bounds token length, the nlohmann SAX parser
 * turns them into events, and the event handler checks each against the nesting depth and the
 * current key while it fills flat tables. Keys may come in any order, so completeness is judged in
 * finish(), which must follow the parse and copies the tables into a ChallengeBuilder. Bad input
 * ends the parse by an InputError thrown from a handler or from the buffer.
 */
#include "host/input_challenge_json.h"

#include <istream>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "host/dimacs_reader.h"
#include "host/input_memory_check.h"
#include "host/seed_text.h"

namespace host {
namespace {

// No key, seed or number of a challenge record comes near this; the JSON
// reader gathers a token whole before it hands it on, so a longer one is
// refused as the bytes arrive.
constexpr std::size_t longest_token = 4096;

// The input as the JSON reader sees it, with the length of each string and
// of each run of other token bytes (numbers, words) counted as it is read.
class TokenBoundBuffer : public std::streambuf {
 public:
  explicit TokenBoundBuffer(InputStream& input) : input_(input) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::size_t got = input_.read(buffer_, sizeof buffer_);
    if (got == 0) return traits_type::eof();
    // The whole piece is counted before the parser sees any of it. The counting state is kept
    // between calls, so a token split across two pieces still counts as one.
    for (std::size_t i = 0; i < got; ++i) count(buffer_[i]);
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  void count(char c) {
    if (in_string_) {
      // The byte after a backslash is passed over, so `\"` does not end the string and the second
      // half of `\\` does not escape what follows.
      if (escaped_)
        escaped_ = false;
      else if (c == '\\')
        escaped_ = true;
      else if (c == '"')
        in_string_ = false, token_ = 0;
    } else if (c == '"') {
      in_string_ = true;
      token_ = 0;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == ',' || c == ':') {
      token_ = 0;
      return;
    }
    // The opening quote counts as 1, so a string passes with 4095 raw bytes after it and is
    // refused at 4096. A closing quote leaves 1 behind, which the next separator clears.
    if (++token_ > longest_token)
      throw InputError(input_.name() + ": " + (in_string_ ? "a string" : "a token") + " longer than " +
                       std::to_string(longest_token) + " bytes, which no challenge record holds");
  }

  InputStream& input_;
  char buffer_[1 << 16];
  std::size_t token_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
};

// Events of the JSON reader taken straight into flat literal and clause
// tables; the nesting decides what each number is.
class ChallengeEvents : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ChallengeEvents(const std::string& name) : name_(name) {}

  HostChallenge finish() {
    if (!clauses_done_) throw missing("clauses");
    if (!seed_) throw missing("seed");
    if (!variable_count_) throw missing("variable_count");
    ChallengeBuilder builder(clause_ends_.size(), *variable_count_);
    uint64_t start = 0;
    // For [[1,-2],[],[3]] the literals are 1, -2, 3 and the ends 2, 2, 3: the ranges are 0..2,
    // 2..2 and 2..3, and the repeated end gives the empty clause.
    for (uint64_t end : clause_ends_) {
      for (uint64_t i = start; i < end; ++i) builder.add_literal(literals_[i]);
      builder.end_clause();
      start = end;
    }
    literals_ = {};
    clause_ends_ = {};
    HostChallenge challenge = builder.finish();
    uint8_t seed[32];
    std::copy(seed_->begin(), seed_->end(), seed);
    challenge.set_seed(seed);
    return challenge;
  }

  bool start_object(std::size_t) override {
    if (depth_ != 0) throw wrong("an object");
    depth_ = 1;
    return true;
  }
  bool end_object() override {
    depth_ = 0;
    return true;
  }
  bool key(string_t& key) override {
    if (key == "clauses")
      field_ = Field::clauses;
    else if (key == "seed")
      field_ = Field::seed;
    else if (key == "variable_count")
      field_ = Field::variable_count;
    else
      throw InputError(name_ + ": unknown key \"" + printable_token(key) + "\" in the challenge record");
    if (seen_[static_cast<int>(field_)]) throw InputError(name_ + ": the key \"" + key + "\" appears twice");
    seen_[static_cast<int>(field_)] = true;
    return true;
  }
  bool start_array(std::size_t) override {
    // Arrays are taken at two levels only, as the value of "clauses" and as a clause within it.
    // One at the top, under another key or inside a clause is refused.
    if (depth_ == 1 && field_ == Field::clauses)
      depth_ = 2;
    else if (depth_ == 2)
      depth_ = 3;
    else
      throw wrong("an array");
    return true;
  }
  bool end_array() override {
    if (depth_ == 3)
      clause_ends_.push_back(literals_.size());
    else
      clauses_done_ = true;
    depth_ = depth_ == 3 ? 2 : 1;
    return true;
  }
  // The parser sends numbers written with a minus sign here and other integers to number_unsigned,
  // so the only variable count that passes here is -0.
  bool number_integer(number_integer_t value) override {
    if (depth_ == 3) return add_literal(value);
    if (depth_ == 1 && field_ == Field::variable_count && value >= 0) {
      variable_count_ = static_cast<uint64_t>(value);
      return true;
    }
    throw wrong("the number " + std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ == 3) {
      // Compared while still unsigned: 18446744073709551615 would become -1 in the cast below and
      // pass as a literal.
      if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        throw literal_range(std::to_string(value));
      return add_literal(static_cast<int64_t>(value));
    }
    if (depth_ == 1 && field_ == Field::variable_count) {
      variable_count_ = value;
      return true;
    }
    throw wrong("the number " + std::to_string(value));
  }
  bool string(string_t& text) override {
    if (depth_ != 1 || field_ != Field::seed) throw wrong("a string");
    seed_ = parse_hex_seed(text);
    if (!seed_) throw InputError(name_ + ": the seed must be 64 hex digits, not \"" + printable_token(text) + "\"");
    return true;
  }
  // Besides fractions and exponents, integers too long for 64 bits arrive here, so 5.0 is refused
  // even as a variable count.
  bool number_float(number_float_t, const string_t& text) override {
    throw wrong("the number " + printable_token(text));
  }
  bool null() override { throw wrong("null"); }
  bool boolean(bool) override { throw wrong("a boolean"); }
  bool binary(binary_t&) override { throw wrong("binary data"); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    throw InputError(name_ + ": not a JSON challenge record at byte " + std::to_string(position) + " (" + error.what() +
                     ")");
  }

 private:
  enum class Field { clauses, seed, variable_count };

  bool add_literal(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
      throw literal_range(std::to_string(value));
    // Runs just before a push that must reallocate, and only from 2^20 literals (4 MiB) on. The
    // clause being read counts as one more; the variable count may still be unread, and this check
    // does not use it.
    if (literals_.size() == literals_.capacity() && literals_.size() >= (std::size_t{1} << 20))
      refuse_unless_literals_fit({variable_count_.value_or(0), clause_ends_.size() + 1, literals_.size()}, name_);
    literals_.push_back(static_cast<int32_t>(value));
    return true;
  }

  std::string where() const {
    if (depth_ >= 2) return "clause " + std::to_string(clause_ends_.size() + 1);
    if (depth_ == 1) {
      // In the order of Field, whose value is the index.
      static const char* const names[] = {"\"clauses\"", "\"seed\"", "\"variable_count\""};
      return names[static_cast<int>(field_)];
    }
    return "the record";
  }
  InputError wrong(const std::string& what) const {
    return InputError(name_ + ": " + where() + " cannot hold " + what);
  }
  InputError literal_range(const std::string& value) const {
    return InputError(name_ + ": " + where() + " holds " + value + ", beyond 32-bit literals");
  }
  InputError missing(const char* key) const {
    return InputError(name_ + ": the challenge record has no \"" + key + "\"");
  }

  // A reference, so the string given to the constructor must outlive the handler.
  const std::string& name_;
  int depth_ = 0;  // 1 in the record, 2 in the clause list, 3 in a clause
  Field field_ = Field::clauses;
  bool seen_[3] = {};
  bool clauses_done_ = false;
  std::vector<int32_t> literals_;
  std::vector<uint64_t> clause_ends_;
  std::optional<Seed> seed_;
  std::optional<uint64_t> variable_count_;
};

}  // namespace

HostChallenge read_challenge_json(InputStream& input) {
  TokenBoundBuffer buffer(input);
  std::istream stream(&buffer);
  ChallengeEvents events(input.name());
  // The result needs no test, because each handler either returns true or throws.
  nlohmann::json::sax_parse(stream, &events);
  return events.finish();
}

HostChallenge read_challenge_json_file(const std::string& path) {
  InputStream input = InputStream::open(path);
  return read_challenge_json(input);
}

}  // namespace host
