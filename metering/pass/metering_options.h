// The pass's options, read from the command line once, when the pass is
// built, and passed down as one record: no helper reads a global. The
// fields come from the table in metering_options.def; what each flag needs
// is resolved when the record is made, so a field that is on is in effect.
#pragma once

#include <string>

namespace metering {

struct MeteringOptions {
#define METERING_FLAG(field, name, initial, needs, description) bool field = initial;
#define METERING_TEXT(field, name, initial, description) std::string field = initial;
#include "metering/pass/metering_options.def"

  static MeteringOptions from_command_line();
};

}  // namespace metering
