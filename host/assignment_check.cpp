#include "host/assignment_check.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "host/dimacs_reader.h"

namespace host {

bool literal_is_true(int32_t literal, const std::vector<uint8_t>& assignment) {
  const int64_t signed_literal = literal;
  const uint64_t variable = static_cast<uint64_t>(signed_literal < 0 ? -signed_literal : signed_literal);
  if (variable == 0 || variable > assignment.size()) return false;
  return (assignment[variable - 1] != 0) == (literal > 0);
}

std::optional<std::size_t> first_unsatisfied_clause(const Clauses& clauses,
                                                     const std::vector<uint8_t>& assignment) {
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    bool satisfied = false;
    for (int32_t literal : clauses[i]) {
      if (literal_is_true(literal, assignment)) {
        satisfied = true;
        break;
      }
    }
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

namespace {

constexpr uint8_t unset = 2;

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == ',';
}

// Applies one signed value; 0 is the caller's business.
void assign(std::vector<uint8_t>& values, int64_t literal, const std::string& where) {
  const uint64_t variable = static_cast<uint64_t>(literal < 0 ? -literal : literal);
  if (variable > values.size())
    throw InputError(where + ": variable " + std::to_string(variable) + " is beyond the " +
                     std::to_string(values.size()) + " variables of the formula");
  const uint8_t value = literal > 0 ? 1 : 0;
  uint8_t& slot = values[variable - 1];
  if (slot != unset && slot != value)
    throw InputError(where + ": variable " + std::to_string(variable) + " is given both values");
  slot = value;
}

// The `solution` array of a satrun solve JSON report.
std::vector<uint8_t> report_assignment(const std::string& text, const std::string& name,
                                       uint64_t variable_count) {
  const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
  if (!report.is_object()) throw InputError(name + ": not a JSON report");
  const auto solution = report.find("solution");
  if (solution == report.end() || !solution->is_array())
    throw InputError(name + ": the report holds no solution");
  std::vector<uint8_t> values(variable_count, unset);
  for (const nlohmann::json& item : *solution) {
    if (!item.is_number_integer() || item.get<int64_t>() <= 0 || item.get<int64_t>() > INT32_MAX)
      throw InputError(name + ": the solution holds " + item.dump() + ", not a variable number");
    assign(values, item.get<int64_t>(), name);
  }
  for (uint8_t& value : values)
    if (value == unset) value = 0;
  return values;
}

}  // namespace

std::vector<uint8_t> parse_assignment(const std::string& text, const std::string& name,
                                      uint64_t variable_count) {
  const std::size_t first_byte = text.find_first_not_of(" \t\r\n");
  if (first_byte != std::string::npos && text[first_byte] == '{') return report_assignment(text, name, variable_count);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + start, end - start);
    start = end + 1;
  }
  bool has_v_lines = false;
  for (std::string_view line : lines) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] == 'v') has_v_lines = true;
  }

  std::vector<uint8_t> values(variable_count, unset);
  bool finished = false;
  for (std::size_t number = 0; number < lines.size() && !finished; ++number) {
    std::string_view line = lines[number];
    const std::string where = name + ":" + std::to_string(number + 1);
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    if (has_v_lines) {
      if (line[first] != 'v') continue;
      line.remove_prefix(first + 1);
    }
    std::size_t i = 0;
    while (i < line.size() && !finished) {
      while (i < line.size() && is_separator(line[i])) ++i;
      if (!has_v_lines && i < line.size() && (line[i] == '[' || line[i] == ']')) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < line.size() && !is_separator(line[i]) && (has_v_lines || line[i] != ']')) ++i;
      if (i == start) continue;
      const std::string token(line.substr(start, i - start));
      char* end = nullptr;
      errno = 0;
      const long long value = std::strtoll(token.c_str(), &end, 10);
      if (*end != '\0' || errno != 0 || token[0] == '+' || value < INT32_MIN + 1 ||
          value > INT32_MAX)
        throw InputError(where + ": '" + printable_token(token) + "' is not a variable number");
      if (value == 0) {
        if (has_v_lines) finished = true;
        else throw InputError(where + ": 0 is not a variable number");
        continue;
      }
      assign(values, value, where);
    }
  }
  for (uint8_t& value : values)
    if (value == unset) value = 0;
  return values;
}

}  // namespace host
