/*
 * Reads a solver's result text and checks the assignment it gives against a formula.
 * parse_assignment recognises one of four text forms and hands the text to that form's reader. The
 * readers gather values through Values, which refuses contradictions and variables beyond the
 * formula, and the outcome is one byte per variable, 0 or 1, with variable n at index n - 1.
 * first_unsatisfied_clause then tests that vector clause by clause. Input that cannot be read as
 * an assignment ends in an InputError that names the source and, for the line-based forms, usually
 * the line.
 */
#include "host/assignment_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/dimacs_reader.h"
#include "host/input_error.h"

namespace host {

// A variable outside the assignment makes the literal false whatever its sign, so -5 does not hold
// against three values. With the assignment {1, 0}, literal -2 reads index 1, finds 0, and is
// true.
bool literal_is_true(int32_t literal, const std::vector<uint8_t>& assignment) {
  // Widened before negation, because -INT32_MIN does not fit in 32 bits.
  const int64_t signed_literal = literal;
  const uint64_t variable = static_cast<uint64_t>(signed_literal < 0 ? -signed_literal : signed_literal);
  if (variable == 0 || variable > assignment.size()) return false;
  return (assignment[variable - 1] != 0) == (literal > 0);
}

// The index returned counts from 0. A clause without literals counts as unsatisfied, while a
// formula without clauses gives nullopt.
std::optional<std::size_t> first_unsatisfied_clause(const sat_abi::Challenge& challenge,
                                                    const std::vector<uint8_t>& assignment) {
  for (uint64_t i = 0; i < challenge.clauses.length; ++i) {
    const sat_abi::Clause& clause = challenge.clauses.data[i];
    bool satisfied = false;
    for (uint64_t j = 0; j < clause.length && !satisfied; ++j) satisfied = literal_is_true(clause.data[j], assignment);
    if (!satisfied) return i;
  }
  return std::nullopt;
}

std::vector<uint64_t> true_variables(const std::vector<uint8_t>& assignment) {
  std::vector<uint64_t> variables;
  for (std::size_t i = 0; i < assignment.size(); ++i)
    if (assignment[i] != 0) variables.push_back(i + 1);
  return variables;
}

const char* assignment_form_name(AssignmentForm form) {
  switch (form) {
    case AssignmentForm::json_report: return "satrun JSON report";
    case AssignmentForm::sat_line: return "SAT-line result";
    case AssignmentForm::competition: return "s/v lines";
    case AssignmentForm::variable_list: break;
  }
  return "list of true variables";
}

namespace {

// Differs from both 0 and 1, so that assign can tell a variable not yet seen from one already set
// to false.
constexpr uint8_t unset = 2;
constexpr const char* line_blanks = " \t\r\v\f";

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == ','; }

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(line_blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(line_blanks) - first + 1);
}

// The values being gathered, each variable at most once.
class Values {
 public:
  explicit Values(uint64_t variable_count) : values_(variable_count, unset) {}

  // The literal must not be 0, since its variable number minus one is the index; the readers sort
  // out zeros before calling. Repeating a literal is harmless, but 3 followed by -3 is an error.
  void assign(int64_t literal, const std::string& where) {
    const uint64_t variable = static_cast<uint64_t>(literal < 0 ? -literal : literal);
    if (variable > values_.size())
      throw InputError(where + ": variable " + std::to_string(variable) + " is beyond the " +
                       std::to_string(values_.size()) + " variables of the formula");
    const uint8_t value = literal > 0 ? 1 : 0;
    uint8_t& slot = values_[variable - 1];
    if (slot != unset && slot != value)
      throw InputError(where + ": variable " + std::to_string(variable) + " is given both values");
    slot = value;
  }

  // Variables the result never mentioned become false. The vector is moved out, so the object must
  // not be used afterwards.
  std::vector<uint8_t> finish() {
    for (uint8_t& value : values_)
      if (value == unset) value = 0;
    return std::move(values_);
  }

 private:
  std::vector<uint8_t> values_;
};

// The `solution` array of a satrun solve JSON report.
std::vector<uint8_t> report_assignment(const std::string& text, const std::string& name, uint64_t variable_count) {
  // With exceptions turned off, malformed text gives a discarded value that is not an object, so
  // the next test covers both cases.
  const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
  if (!report.is_object()) throw InputError(name + ": not a JSON report");
  const auto solution = report.find("solution");
  if (solution == report.end() || !solution->is_array()) throw InputError(name + ": the report holds no solution");
  Values values(variable_count);
  for (const nlohmann::json& item : *solution) {
    // An unsigned number too large for int64_t turns negative in the conversion and is caught by
    // the test against 0.
    if (!item.is_number_integer() || item.get<int64_t>() <= 0 || item.get<int64_t>() > INT32_MAX)
      throw InputError(name + ": the solution holds " + item.dump() + ", not a variable number");
    values.assign(item.get<int64_t>(), name);
  }
  return values.finish();
}

// The lines are views into the text, which must outlive them. A final newline yields one more,
// empty line: "1\n" gives "1" and "". Carriage returns stay in the lines and are dropped later as
// blanks.
std::vector<std::string_view> split_lines(const std::string& text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + start, end - start);
    start = end + 1;
  }
  return lines;
}

// The numbers of one line into `values`. In a literal list (signed_list) a
// 0 ends the assignment and the return is true; in a list of true
// variables a 0 is refused and brackets are skipped.
bool read_numbers(std::string_view line, bool signed_list, const std::string& where, Values& values) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_separator(line[i])) ++i;
    if (!signed_list && i < line.size() && (line[i] == '[' || line[i] == ']')) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !is_separator(line[i]) && (signed_list || line[i] != ']')) ++i;
    // Nothing but separators was left, so the outer loop ends too.
    if (i == start) continue;
    // strtoll needs a terminated string, which a view into the line is not.
    const std::string token(line.substr(start, i - start));
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(token.c_str(), &end, 10);
    // The end pointer catches trailing characters and a lone "-", errno catches overflow of long
    // long, and a leading plus, which strtoll would take, is refused. The lower bound leaves out
    // INT32_MIN, so each accepted number can also be negated in 32 bits.
    if (*end != '\0' || errno != 0 || token[0] == '+' || value < INT32_MIN + 1 || value > INT32_MAX)
      throw InputError(where + ": '" + printable_token(token) + "' is not a variable number");
    if (value == 0) {
      // The rest of the line is left unread, and the caller stops reading further lines.
      if (signed_list) return true;
      throw InputError(where + ": 0 is not a variable number");
    }
    values.assign(value, where);
  }
  return false;
}

// Words of a result that says there is no assignment to check.
bool states_no_assignment(std::string_view status) {
  return status == "UNSATISFIABLE" || status == "UNKNOWN" || status == "UNSAT" || status == "INDET";
}

InputError no_assignment(const std::string& where, std::string_view status) {
  return InputError(where + ": the result says " + std::string(status) + " and gives no assignment to check");
}

// Reading starts on the line after the SAT line and may run over several lines until a 0. Without
// a closing 0, the end of the text ends the assignment.
std::vector<uint8_t> sat_line_assignment(const std::vector<std::string_view>& lines, std::size_t first,
                                         const std::string& name, uint64_t variable_count) {
  Values values(variable_count);
  for (std::size_t number = first + 1; number < lines.size(); ++number)
    if (read_numbers(lines[number], true, name + ":" + std::to_string(number + 1), values)) break;
  return values.finish();
}

// Values may be spread over several v lines. Once a 0 has closed them the loop stops, so later
// lines, s lines included, are not looked at.
std::vector<uint8_t> competition_assignment(const std::vector<std::string_view>& lines, const std::string& name,
                                            uint64_t variable_count) {
  Values values(variable_count);
  bool finished = false;
  bool has_v_line = false;
  for (std::size_t number = 0; number < lines.size() && !finished; ++number) {
    const std::string_view line = trimmed(lines[number]);
    const std::string where = name + ":" + std::to_string(number + 1);
    if (line.empty() || line[0] == 'c') continue;
    if (line[0] == 's') {
      const std::string_view status = trimmed(line.substr(1));
      if (states_no_assignment(status)) throw no_assignment(where, status);
      if (status != "SATISFIABLE") throw InputError(where + ": '" + printable_token(line) + "' is not an s line");
      continue;
    }
    if (line[0] != 'v') continue;
    has_v_line = true;
    finished = read_numbers(line.substr(1), true, where, values);
  }
  // An s line alone is not enough: SATISFIABLE without values leaves nothing to check.
  if (!has_v_line) throw InputError(name + ": the result has no v lines");
  return values.finish();
}

// One line starting with v or s settles the form, as a list of true variables holds only numbers,
// brackets and separators.
bool has_competition_lines(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    const std::string_view text = trimmed(line);
    if (!text.empty() && (text[0] == 'v' || text[0] == 's')) return true;
  }
  return false;
}

}  // namespace

// The order of the tests matters: a status word standing alone is looked for before s and v lines,
// and the list of true variables is the fallback for whatever matches nothing else.
ReadAssignment parse_assignment(const std::string& text, const std::string& name, uint64_t variable_count) {
  // A result is text: a NUL byte would otherwise end a number, or stand for
  // the closing 0, without a word.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    // The line number is one more than the newlines before the NUL byte.
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
    throw InputError(name + ":" + std::to_string(line) + ": a NUL byte: this is not a text file");
  }
  const std::size_t first_byte = text.find_first_not_of(" \t\r\n");
  if (first_byte != std::string::npos && text[first_byte] == '{')
    return {report_assignment(text, name, variable_count), AssignmentForm::json_report};
  const std::vector<std::string_view> lines = split_lines(text);
  std::size_t first = 0;
  while (first < lines.size() && trimmed(lines[first]).empty()) ++first;
  const std::string_view status = first < lines.size() ? trimmed(lines[first]) : std::string_view();
  if (status == "SAT") return {sat_line_assignment(lines, first, name, variable_count), AssignmentForm::sat_line};
  if (states_no_assignment(status)) throw no_assignment(name + ":" + std::to_string(first + 1), status);
  if (has_competition_lines(lines))
    return {competition_assignment(lines, name, variable_count), AssignmentForm::competition};
  // Text without any number, even empty text, ends up here and gives an assignment with every
  // variable false.
  Values values(variable_count);
  for (std::size_t number = 0; number < lines.size(); ++number)
    read_numbers(lines[number], false, name + ":" + std::to_string(number + 1), values);
  return {values.finish(), AssignmentForm::variable_list};
}

}  // namespace host
