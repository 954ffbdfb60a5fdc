/*
 * Parses a byte stream in one forward pass: run() calls read_line() until the formula ends, and
 * the first non-blank byte of a line picks the comment, header or clause path. The header fills in
 * the declared counts and creates the builder, so an empty builder means that no header has been
 * seen. Literals then go straight into the builder, while open_clause_line_ carries an unfinished
 * clause from one line to the next. Clauses beyond the declared number are counted but not stored,
 * which lets run() report the true total when it compares the two at the end.
 */
#include "host/dimacs_reader.h"

#include <limits>
#include <new>
#include <optional>

#include "host/input_memory_check.h"

namespace host {
namespace {

// Cannot collide with input, since next() returns bytes as 0 to 255.
constexpr int end_of_input = -1;

// Newline is left out on purpose: the callers must see it to end a line and keep line_ right.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool ends_token(int c) { return is_blank(c) || c == '\n' || c == end_of_input; }

// Literals are signed 32-bit, so no variable above this can be named.
constexpr uint64_t largest_variable = std::numeric_limits<int32_t>::max();
// A header line longer than this is not a header.
constexpr std::size_t longest_header = 256;
// read_literal and refuse_token gather one byte more than this, which is how printable_token knows
// that a token was cut and adds "...".
constexpr std::size_t shown_token_bytes = 24;

// A count of the header: decimal digits only, leading zeros allowed.
std::optional<uint64_t> parse_count(std::string_view token) {
  if (token.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : token) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. With value 1844674407370955161, digit 5
    // gives exactly the 64-bit maximum and passes; digit 6 lowers the bound to 1844674407370955160
    // and is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The tokens are views into `line`, valid only while its text lives. Runs of blanks give no empty
// tokens, and a '\r' before the newline counts as blank, so CRLF files split the same way.
std::vector<std::string_view> split_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t position = 0;
  while (true) {
    while (position < line.size() && is_blank(line[position])) ++position;
    if (position == line.size()) return tokens;
    const std::size_t start = position;
    while (position < line.size() && !is_blank(line[position])) ++position;
    tokens.push_back(line.substr(start, position - start));
  }
}

// `c` must be a real byte: end_of_input would index far outside `digits`. Byte 239, for example,
// prints as "byte 0xef" (14, then 15).
std::string describe_byte(int c) {
  if (c >= 0x20 && c < 0x7f) return "'" + std::string(1, static_cast<char>(c)) + "'";
  static const char digits[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned>(c);
  return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 15];
}

class Reader {
 public:
  // Both arguments are kept by reference and must outlive run().
  Reader(InputStream& input, const DimacsOptions& options) : input_(input), options_(options) {}

  DimacsFormula run() {
    while (read_line()) {
    }
    if (!builder_) throw InputError(input_.name() + ": no 'p cnf VARIABLES CLAUSES' header");
    // A nonzero open_clause_line_ here means that the last clause lacks its 0; closing it now gets
    // it into the count below.
    if (open_clause_line_ != 0) close_clause();
    // With 2 clauses declared and 3 in the file, the builder has ended 2 and extra_clauses_ is 1,
    // so the message can name 3.
    const uint64_t held = builder_->clauses_ended() + extra_clauses_;
    if (held != declared_clauses_)
      throw error_at(header_line_, "the header declares " + std::to_string(declared_clauses_) +
                                       " clauses but the file holds " + std::to_string(held));
    return {builder_->finish(), std::move(clause_lines_)};
  }

 private:
  int next() {
    if (position_ == end_) {
      end_ = input_.read(buffer_, sizeof buffer_);
      position_ = 0;
      if (end_ == 0) return end_of_input;
    }
    // Without the cast, byte 0xff would turn into -1 where char is signed and pass for the end of
    // input.
    return static_cast<unsigned char>(buffer_[position_++]);
  }

  InputError error_at(uint64_t line, const std::string& message) const {
    return InputError(input_.name() + ":" + std::to_string(line) + ": " + message);
  }

  // One line; false once the formula has ended.
  bool read_line() {
    ++line_;
    int c = next();
    while (is_blank(c)) c = next();
    if (c == end_of_input) return false;
    if (c == '\n') return true;
    if (c == 'c') return skip_comment();
    if (c == '%') return false;
    if (c == 'p') return read_header();
    if (is_digit(c) || c == '-' || c == '+') return read_clause_line(c);
    throw error_at(line_, describe_byte(c) + " cannot begin a DIMACS line (expected c, p, % or a literal)");
  }

  bool skip_comment() {
    for (int c = next();; c = next()) {
      if (c == end_of_input) return false;
      if (c == '\n') return true;
      // A comment has no length limit, so this also stops a run of zero bytes that never reaches a
      // newline.
      if (c == 0) throw error_at(line_, "a NUL byte: this is not a text file");
    }
  }

  bool read_header() {
    std::string text = "p";
    int c = next();
    for (; c != '\n' && c != end_of_input; c = next()) {
      // Checked before the byte is added, so `text` stays within the limit even if the line never
      // ends.
      if (text.size() == longest_header) throw malformed_header();
      text.push_back(static_cast<char>(c));
    }
    if (builder_) throw error_at(line_, "second header (the first is on line " + std::to_string(header_line_) + ")");
    const std::vector<std::string_view> tokens = split_tokens(text);
    if (tokens.size() != 4 || tokens[0] != "p" || tokens[1] != "cnf") throw malformed_header();
    const std::optional<uint64_t> variables = parse_count(tokens[2]);
    const std::optional<uint64_t> clauses = parse_count(tokens[3]);
    if (!variables || !clauses) throw malformed_header();
    // This bound also keeps every accepted literal within int32_t, which the cast and the negation
    // in read_literal rely on.
    if (*variables > largest_variable)
      throw error_at(line_, "the header declares " + std::to_string(*variables) + " variables; at most " +
                                std::to_string(largest_variable) + " can be named by 32-bit literals");
    header_line_ = line_;
    declared_clauses_ = *clauses;
    variable_count_ = *variables;
    const std::string where = input_.name() + ":" + std::to_string(line_);
    // The literal count is still unknown, hence the 0; check_literal_memory repeats the test with
    // real counts later.
    refuse_unless_records_fit({*variables, *clauses, 0}, where);
    if (options_.check_header) options_.check_header({*variables, *clauses}, where);
    try {
      builder_.emplace(*clauses, *variables);
    } catch (const std::bad_alloc&) {
      throw error_at(line_, "no memory for the records of " + std::to_string(*clauses) + " clauses");
    }
    // False when the input ends on the header line itself; run() then accepts the file only if it
    // declares 0 clauses.
    return c != end_of_input;
  }

  InputError malformed_header() const {
    return error_at(line_, "malformed header: expected 'p cnf VARIABLES CLAUSES'");
  }

  // Clause lines are by far the most, so their bytes are read one by one
  // and never gathered into a line.
  bool read_clause_line(int c) {
    if (!builder_) throw error_at(line_, "clause before the 'p cnf VARIABLES CLAUSES' header");
    // Line ends and clause ends are independent: "1 -2 0 3" closes one clause and leaves the one
    // holding 3 open for the next line.
    while (true) {
      c = read_literal(c);
      while (is_blank(c)) c = next();
      if (c == '\n') return true;
      if (c == end_of_input) return false;
    }
  }

  // Reads the literal that begins with `c` and returns the byte after it.
  int read_literal(int c) {
    std::string shown;
    const auto keep = [&shown](int byte) {
      if (shown.size() <= shown_token_bytes) shown.push_back(static_cast<char>(byte));
    };
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
      keep(c);
      c = next();
    }
    // Also catches a sign with no digit after it, such as "-" or "+-1".
    if (!is_digit(c)) return refuse_token(shown, c);
    uint64_t magnitude = 0;
    for (; is_digit(c); c = next()) {
      keep(c);
      // Stops growing once past largest_variable, so it reaches at most 21474836479 and cannot
      // overflow. By then it exceeds any variable_count_, so the exact value no longer matters.
      if (magnitude <= largest_variable) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!ends_token(c)) return refuse_token(shown, c);
    // Tests the value and not the text, so "000" and "-0" end a clause too. An empty clause has no
    // first literal to set its line, so the 0 sets it.
    if (magnitude == 0) {
      if (open_clause_line_ == 0) open_clause_line_ = line_;
      close_clause();
      return c;
    }
    if (magnitude > variable_count_)
      throw error_at(line_, "literal " + printable_token(shown) + " names a variable beyond the " +
                                std::to_string(variable_count_) + " variables of the header");
    if (open_clause_line_ == 0) open_clause_line_ = line_;
    // Comes after the range check, so literals of surplus clauses are still validated, and after
    // open_clause_line_ is set, so a surplus clause without its 0 is still counted.
    if (builder_->clauses_ended() == declared_clauses_) return c;  // counted, not kept
    const auto value = static_cast<int32_t>(magnitude);
    // The count rises by one at a time, so equality cannot skip a threshold: 1048576, then
    // 2097152, then 4194304.
    if (++literals_read_ == next_literal_check_) check_literal_memory();
    try {
      builder_->add_literal(negative ? -value : value);
    } catch (const std::bad_alloc&) {
      throw error_at(line_, "no memory for the " + std::to_string(literals_read_) + " literals read up to here");
    }
    return c;
  }

  // A token that is not a decimal integer, shown up to its first bytes: the
  // rest of an endless token is never read.
  [[noreturn]] int refuse_token(std::string shown, int c) {
    // `shown` arrives with the sign and digits already read, but without `c`, which is added here
    // first.
    for (; !ends_token(c) && shown.size() <= shown_token_bytes; c = next()) shown.push_back(static_cast<char>(c));
    throw error_at(line_, "'" + printable_token(shown) + "' is not a literal");
  }

  // The literals are not counted in the header, so their memory is checked
  // as they grow: each time their count doubles from a million on.
  void check_literal_memory() {
    next_literal_check_ *= 2;
    refuse_unless_literals_fit({variable_count_, declared_clauses_, literals_read_},
                               input_.name() + ":" + std::to_string(line_));
  }

  void close_clause() {
    if (builder_->clauses_ended() == declared_clauses_) {
      ++extra_clauses_;
    } else {
      builder_->end_clause();
      // Pushed only together with end_clause(), so entry i is the starting line of stored clause
      // i.
      if (options_.keep_clause_lines) clause_lines_.push_back(open_clause_line_);
    }
    open_clause_line_ = 0;
  }

  InputStream& input_;
  const DimacsOptions& options_;
  char buffer_[1 << 16];
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  uint64_t line_ = 0;
  uint64_t header_line_ = 0;
  uint64_t declared_clauses_ = 0;
  uint64_t variable_count_ = 0;
  uint64_t extra_clauses_ = 0;
  uint64_t open_clause_line_ = 0;  // 0 while no clause is open
  uint64_t literals_read_ = 0;
  uint64_t next_literal_check_ = uint64_t{1} << 20;
  // Empty until a header has been accepted.
  std::optional<ChallengeBuilder> builder_;
  std::vector<uint64_t> clause_lines_;
};

}  // namespace

std::string printable_token(std::string_view token) {
  std::string shown;
  for (char c : token.substr(0, shown_token_bytes)) shown.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  if (token.size() > shown_token_bytes) shown += "...";
  return shown;
}

DimacsFormula read_dimacs(InputStream& input, const DimacsOptions& options) { return Reader(input, options).run(); }

DimacsFormula read_dimacs_file(const std::string& path, const DimacsOptions& options) {
  InputStream input = InputStream::open(path);
  return read_dimacs(input, options);
}

DimacsFormula parse_dimacs(std::string_view text, const std::string& name) {
  InputStream input = InputStream::from_bytes(text, name);
  DimacsOptions options;
  options.keep_clause_lines = true;
  return read_dimacs(input, options);
}

}  // namespace host
