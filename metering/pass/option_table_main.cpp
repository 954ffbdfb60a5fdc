// metering_option_table: prints what the options table of the metering
// pass implies, for the README's check and for the differential runs.
//   metering_option_table readme         the README's table of options
//   metering_option_table combinations   every combination of flags the
//                                        table allows, one line each
#include <cstdio>
#include <cstring>

#include "metering/pass/option_table.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "readme") == 0) {
    std::fputs(metering::readme_rows().c_str(), stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "combinations") == 0) {
    for (const std::string& line : metering::allowed_combinations()) std::puts(line.c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: metering_option_table readme|combinations\n");
  return 2;
}
