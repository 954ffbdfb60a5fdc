/*
 * Turns the text of command line options into checked values: counts, fuel budgets, time limits
 * and module paths. Each parser either returns a value within its range or throws
 * std::invalid_argument with a message that shows the text as the user gave it.
 */
#include "host/option_values.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/seed_text.h"

namespace host {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

// Both bounds are inclusive. Text that gives no number and a number out of range get the same
// message.
uint64_t parse_count(std::string_view text, uint64_t least, uint64_t most) {
  const std::optional<uint64_t> value = parse_unsigned(text);
  if (!value || *value < least || *value > most)
    throw std::invalid_argument("expected an integer from " + std::to_string(least) + " to " + std::to_string(most) +
                                ", got " + quoted(text));
  return *value;
}

// An empty optional means the module's own fuel is left as it is, which differs from a budget of
// 0.
std::optional<int64_t> parse_fuel(std::string_view text) {
  if (text == module_fuel_word) return std::nullopt;
  const bool negative = !text.empty() && text[0] == '-';
  const std::optional<uint64_t> magnitude = parse_unsigned(negative ? text.substr(1) : text);
  // The negative side reaches one further: 2^63 is accepted after a minus sign, while without one
  // the limit is 2^63 - 1.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
  if (!magnitude || *magnitude > limit)
    throw std::invalid_argument("expected a 64-bit integer (" + std::to_string(std::numeric_limits<int64_t>::min()) +
                                " to " + std::to_string(std::numeric_limits<int64_t>::max()) + ") or '" +
                                module_fuel_word + "', got " + quoted(text));
  // Negated in unsigned arithmetic, so that -2^63 needs no signed overflow.
  return negative ? static_cast<int64_t>(~*magnitude + 1) : static_cast<int64_t>(*magnitude);
}

double parse_seconds(std::string_view text) {
  // Digits with an optional fraction, checked here because strtod also
  // takes exponents, hex, "inf", "nan" and leading blanks.
  const bool well_formed = text.find_first_of("0123456789") != std::string_view::npos &&
                           text.find_first_not_of("0123456789.") == std::string_view::npos &&
                           text.find('.') == text.rfind('.');
  // Malformed text becomes 0, which the range check below refuses along with a real zero. "1.5",
  // ".5" and "5." pass; "1e3", "-1" and "1.2.3" do not.
  const double seconds = well_formed ? std::strtod(std::string(text).c_str(), nullptr) : 0;
  if (!(seconds > 0 && seconds <= longest_time_limit_seconds))
    throw std::invalid_argument("expected a number of seconds above 0 and at most " +
                                std::to_string(static_cast<int64_t>(longest_time_limit_seconds)) +
                                ", without exponent, got " + quoted(text));
  return seconds;
}

std::string module_file_path(const std::string& text) {
  if (text.empty()) throw std::invalid_argument("expected the path of a module file, got ''");
  // dlopen searches the library path for a name without a slash, so "solver.so" becomes
  // "./solver.so" to mean the file in the current folder. The messages still show the name as
  // given.
  const std::string path = text.find('/') == std::string::npos ? "./" + text : text;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    throw std::invalid_argument("cannot open module " + text + ": " + std::strerror(errno));
  // A folder passes stat and can be readable too, so it needs a refusal of its own.
  if (S_ISDIR(status.st_mode)) throw std::invalid_argument("cannot open module " + text + ": it is a folder");
  if (::access(path.c_str(), R_OK) != 0)
    throw std::invalid_argument("cannot open module " + text + ": " + std::strerror(errno));
  return path;
}

}  // namespace host
