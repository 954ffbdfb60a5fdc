/*
 * Expands the option list into one table of rows, over which needs, documentation and flag
 * combinations are worked out. A null member pointer marks a text option, which the flag loops
 * skip. resolve_needs edits the options it is given and returns a refusal, or an empty string;
 * allowed_combinations runs it on copies to find the settings it leaves unchanged.
 */
#include "metering/pass/option_table.h"

#include <cstring>

namespace metering {
namespace {

const OptionRow* row_named(const char* name) {
  for (const OptionRow& row : option_rows())
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

bool listed(const std::vector<std::string>& names, const char* name) {
  for (const std::string& listed_name : names)
    if (listed_name == name) return true;
  return false;
}

std::string assignment_line(const MeteringOptions& options) {
  std::string line;
  for (const OptionRow& row : option_rows()) {
    if (row.flag == nullptr) continue;
    if (!line.empty()) line += ' ';
    line += std::string("-") + row.name + (options.*row.flag ? "=true" : "=false");
  }
  return line;
}

}  // namespace

const std::vector<OptionRow>& option_rows() {
  // A text option's default is joined to its quote marks at compile time, so it must be a string
  // literal.
  static const std::vector<OptionRow> rows = {
#define METERING_FLAG(field, name, initial, needs, description) \
  {#field, name, #initial, needs, description, &MeteringOptions::field},
#define METERING_TEXT(field, name, initial, description) {#field, name, "\"" initial "\"", "", description, nullptr},
#include "metering/pass/metering_options.def"
  };
  return rows;
}

std::string resolve_needs(MeteringOptions& options, const std::vector<std::string>& given_on) {
  // One pass in table order: a flag switched off here counts as off only for later rows.
  for (const OptionRow& row : option_rows()) {
    if (row.flag == nullptr || row.needs[0] == '\0' || !(options.*row.flag)) continue;
    const OptionRow* needed = row_named(row.needs);
    if (needed == nullptr || options.*needed->flag) continue;
    if (listed(given_on, row.name))
      return std::string("metering: -") + row.name + " has no effect without -" + needed->name +
             ", which is off; leave it out or turn -" + needed->name + " on";
    // Reached only by a flag absent from given_on, such as a default, which is dropped without a
    // message.
    options.*row.flag = false;
  }
  return "";
}

std::string readme_rows() {
  std::string rows = "| option | default | needs | meaning |\n|---|---|---|---|\n";
  for (const OptionRow& row : option_rows()) {
    const std::string needs = row.needs[0] == '\0' ? "" : std::string("`-") + row.needs + "`";
    rows += std::string("| `-") + row.name + "` | " + row.initial + " | " + needs + " | " + row.description + " |\n";
  }
  return rows;
}

std::vector<std::string> allowed_combinations() {
  std::vector<const OptionRow*> flags;
  for (const OptionRow& row : option_rows())
    if (row.flag != nullptr) flags.push_back(&row);
  const MeteringOptions defaults;
  std::vector<std::string> lines = {assignment_line(defaults)};
  for (unsigned long bits = 0; bits < (1ul << flags.size()); ++bits) {
    MeteringOptions options;
    for (size_t i = 0; i < flags.size(); ++i) options.*flags[i]->flag = ((bits >> i) & 1) != 0;
    MeteringOptions resolved = options;
    resolve_needs(resolved, {});
    const std::string line = assignment_line(options);
    // With two flags where the second needs the first, bits 2 sets the second alone; resolving
    // clears it, the lines differ and the combination is left out. The defaults already stand
    // first, so they are not repeated.
    if (assignment_line(resolved) == line && line != lines.front()) lines.push_back(line);
  }
  return lines;
}

}  // namespace metering
