// The pass's command-line options, generated from the table in
// metering_options.def and folded into one MeteringOptions, with what
// each flag needs resolved once, here.
#include "metering/pass/metering_options.h"

#include <string>
#include <vector>

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"
#include "metering/pass/option_table.h"

using namespace llvm;

namespace {

#define METERING_FLAG(field, name, initial, needs, description) \
  cl::opt<bool> option_##field(name, cl::init(initial), cl::desc(description));
#define METERING_TEXT(field, name, initial, description) \
  cl::opt<std::string> option_##field(name, cl::init(initial), cl::desc(description));
#include "metering/pass/metering_options.def"

}  // namespace

namespace metering {

MeteringOptions MeteringOptions::from_command_line() {
  MeteringOptions options;
  std::vector<std::string> given_on;
#define METERING_FLAG(field, name, initial, needs, description) \
  options.field = option_##field;                               \
  if (option_##field.getNumOccurrences() != 0 && option_##field) given_on.push_back(name);
#define METERING_TEXT(field, name, initial, description) options.field = option_##field;
#include "metering/pass/metering_options.def"
  // A flag given on where it can do nothing would leave a build that
  // claims what it does not do: refused, naming both options.
  const std::string refusal = resolve_needs(options, given_on);
  if (!refusal.empty()) report_fatal_error(Twine(refusal), false);
  return options;
}

}  // namespace metering
