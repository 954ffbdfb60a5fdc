#include "host/dimacs_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>

namespace host {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next whitespace-separated token of `line` from `position` on, which
// it advances; empty at the end of the line.
std::string_view next_token(std::string_view line, std::size_t& position) {
  while (position < line.size() && is_blank(line[position])) ++position;
  const std::size_t start = position;
  while (position < line.size() && !is_blank(line[position])) ++position;
  return line.substr(start, position - start);
}

std::vector<std::string_view> split_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t position = 0;
  for (std::string_view token; !(token = next_token(line, position)).empty();) tokens.push_back(token);
  return tokens;
}

// A decimal integer with an optional sign that fits a signed 64-bit value.
std::optional<int64_t> parse_integer(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty() || token.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<uint64_t> parse_count(std::string_view token) {
  if (token.empty() || token.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// Literals are signed 32-bit, so no variable above this can be named.
constexpr uint64_t largest_variable = std::numeric_limits<int32_t>::max();

class Reader {
 public:
  Reader(std::string_view text, const std::string& name) : text_(text), name_(name) {}

  CnfFormula run() {
    std::size_t position = 0;
    while (position < text_.size() && !ended_) {
      std::size_t end = text_.find('\n', position);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      read_line(text_.substr(position, end - position));
      position = end + 1;
    }
    if (!header_line_) throw InputError(name_ + ": no 'p cnf VARIABLES CLAUSES' header");
    if (!open_clause_.empty()) close_clause();
    if (formula_.clauses.size() != declared_clauses_)
      throw error_at(header_line_, "the header declares " + std::to_string(declared_clauses_) +
                                       " clauses but the file holds " +
                                       std::to_string(formula_.clauses.size()));
    return std::move(formula_);
  }

 private:
  InputError error_at(uint64_t line, const std::string& message) const {
    return InputError(name_ + ":" + std::to_string(line) + ": " + message);
  }

  // Clause lines are by far the most, so their tokens are read in place.
  void read_line(std::string_view line) {
    std::size_t position = 0;
    std::string_view token = next_token(line, position);
    if (token.empty()) return;
    const char first = token[0];
    if (first == 'c') return;
    if (first == '%') {
      ended_ = true;
      return;
    }
    if (first == 'p') return read_header(split_tokens(line));
    if (!header_line_)
      throw error_at(line_, "clause before the 'p cnf VARIABLES CLAUSES' header");
    for (; !token.empty(); token = next_token(line, position)) read_literal(token);
  }

  void read_header(const std::vector<std::string_view>& tokens) {
    if (header_line_)
      throw error_at(line_, "second header (the first is on line " +
                                std::to_string(header_line_) + ")");
    const std::optional<uint64_t> variables =
        tokens.size() == 4 ? parse_count(tokens[2]) : std::nullopt;
    const std::optional<uint64_t> clauses =
        tokens.size() == 4 ? parse_count(tokens[3]) : std::nullopt;
    if (tokens[0] != "p" || tokens.size() != 4 || tokens[1] != "cnf" || !variables || !clauses)
      throw error_at(line_, "malformed header: expected 'p cnf VARIABLES CLAUSES'");
    if (*variables > largest_variable)
      throw error_at(line_, "the header declares " + std::to_string(*variables) +
                                " variables; at most " + std::to_string(largest_variable) +
                                " can be named by 32-bit literals");
    header_line_ = line_;
    formula_.variable_count = *variables;
    declared_clauses_ = *clauses;
  }

  void read_literal(std::string_view token) {
    const std::optional<int64_t> value = parse_integer(token);
    if (!value || *value < -static_cast<int64_t>(largest_variable) ||
        *value > static_cast<int64_t>(largest_variable))
      throw error_at(line_, "'" + printable_token(token) + "' is not a literal");
    if (*value == 0) return close_clause();
    const uint64_t variable = static_cast<uint64_t>(*value < 0 ? -*value : *value);
    if (variable > formula_.variable_count)
      throw error_at(line_, "literal " + std::to_string(*value) + " names a variable beyond the " +
                                std::to_string(formula_.variable_count) +
                                " variables of the header");
    if (open_clause_.empty()) open_clause_line_ = line_;
    open_clause_.push_back(static_cast<int32_t>(*value));
  }

  void close_clause() {
    formula_.clauses.push_back(std::move(open_clause_));
    formula_.clause_lines.push_back(open_clause_line_ != 0 ? open_clause_line_ : line_);
    open_clause_ = {};
    open_clause_line_ = 0;
  }

  std::string_view text_;
  const std::string& name_;
  CnfFormula formula_;
  uint64_t line_ = 0;
  uint64_t header_line_ = 0;
  uint64_t declared_clauses_ = 0;
  std::vector<int32_t> open_clause_;
  uint64_t open_clause_line_ = 0;
  bool ended_ = false;
};

}  // namespace

std::string printable_token(std::string_view token) {
  std::string shown;
  for (char c : token.substr(0, 24)) shown.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  if (token.size() > 24) shown += "...";
  return shown;
}

CnfFormula parse_dimacs(std::string_view text, const std::string& name) {
  return Reader(text, name).run();
}

std::string read_input_file(const std::string& path) {
  if (path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw InputError("cannot open " + path + ": " + std::strerror(errno));
  std::string text;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw InputError("cannot read " + path);
  return text;
}

CnfFormula read_dimacs_file(const std::string& path) {
  return parse_dimacs(read_input_file(path), path == "-" ? "<stdin>" : path);
}

}  // namespace host
