// The value forms of satrun's options, each read strictly: a decimal
// without sign, base prefix or trailing junk, within the option's range, so
// that "-1" or "18446744073709551616" is refused instead of wrapping to
// another number. Each parser throws std::invalid_argument with a message
// that the command line prefixes with the option's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// An unsigned decimal from `least` to `most`.
uint64_t parse_count(std::string_view text, uint64_t least, uint64_t most);

// A signed 64-bit decimal, or the word `module`: nullopt, the module's own
// initial value left in place.
std::optional<int64_t> parse_fuel(std::string_view text);
inline constexpr const char* module_fuel_word = "module";

// A duration in seconds: a positive decimal number ("1", "0.5", ".5"), at
// most a year; no sign, exponent, hex, infinity or NaN.
double parse_seconds(std::string_view text);
inline constexpr double longest_time_limit_seconds = 365.0 * 24 * 3600;

// A module argument is a file path: a bare name means the file in the
// current folder (never the loader's search path). Throws when the file
// cannot be opened for reading, naming the file and the reason.
std::string module_file_path(const std::string& text);

}  // namespace host
