// The options table (metering_options.def) as data, for what reads it
// whole: the resolution of what each flag needs, the README's rows and the
// combinations of flags the table allows. Free of LLVM, so that a small
// program (metering_option_table) prints the rows and the combinations.
#pragma once

#include <string>
#include <vector>

#include "metering/pass/metering_options.h"

namespace metering {

struct OptionRow {
  const char* field;
  const char* name;     // without the leading '-'
  const char* initial;  // the default, as the README shows it
  const char* needs;    // the flag this one needs, "" when none
  const char* description;
  bool MeteringOptions::*flag;  // null for a text option
};

const std::vector<OptionRow>& option_rows();

// Turns off every flag whose need is off, in the table's order (a flag
// needs only flags above it). Returns the refusal when a flag listed in
// `given_on` (set explicitly on) needs one that is off, "" otherwise.
std::string resolve_needs(MeteringOptions& options, const std::vector<std::string>& given_on);

// The README's table: a header and one row per option.
std::string readme_rows();

// Every assignment of the flags that resolve_needs leaves as it is (no
// flag on whose need is off), one line each: the flags as they are given
// to the pass, -<name>=true|false separated by spaces. The defaults come
// first.
std::vector<std::string> allowed_combinations();

}  // namespace metering
