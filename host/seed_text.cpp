/*
 * Converts text to seeds and unsigned integers, and seeds back to text. The parsers of a single
 * value answer bad input with an empty optional, so one form can be tried after another; the two
 * list parsers build on them and throw instead, quoting the term that failed. Both lists are cut
 * by the same splitter, which keeps empty items, so an empty list or a trailing comma is refused
 * by the number parser, not skipped.
 */
#include "host/seed_text.h"

#include <stdexcept>

namespace host {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The views point into the characters of `text` and must not outlive them. There is at least one
// item, and "1,,2" gives "1", "" and "2".
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

// A range longer than this is almost certainly a typo; refusing it keeps a
// bench from trying to queue billions of jobs.
constexpr uint64_t longest_seed_range = 10'000'000;

}  // namespace

std::optional<Seed> parse_hex_seed(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  Seed seed{};
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit of a pair is the high half: "a3" gives 10 * 16 + 3 = 163.
    seed[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return seed;
}

std::string seed_to_hex(const Seed& seed) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (uint8_t byte : seed) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

Seed seed_from_integer(uint64_t k) {
  Seed seed{};
  // Lowest byte first: k = 258 gives the bytes 2, 1 and then zeros.
  for (int i = 0; i < 8; ++i) seed[i] = static_cast<uint8_t>(k >> (8 * i));
  return seed;
}

std::optional<Seed> parse_seed(std::string_view text) {
  if (auto hex = parse_hex_seed(text)) return hex;
  if (auto k = parse_unsigned(text)) return seed_from_integer(*k);
  return std::nullopt;
}

std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. After
    // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX; a digit 6 lowers the bound by
    // one and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<ListedSeed> parse_seed_list(std::string_view text) {
  std::vector<ListedSeed> seeds;
  for (std::string_view term : split_commas(text)) {
    if (auto hex = parse_hex_seed(term)) {
      seeds.push_back({*hex, std::nullopt});
      continue;
    }
    const std::size_t dots = term.find("..");
    if (dots == std::string_view::npos) {
      const auto k = parse_unsigned(term);
      if (!k)
        throw std::invalid_argument("bad seed '" + std::string(term) + "': expected an integer, A..B or 64 hex digits");
      seeds.push_back({seed_from_integer(*k), *k});
      continue;
    }
    // The term is cut at its first "..", so "1..2..3" leaves "2..3" and "5.." leaves an empty end,
    // both of which parse_unsigned refuses.
    const auto first = parse_unsigned(term.substr(0, dots));
    const auto last = parse_unsigned(term.substr(dots + 2));
    if (!first || !last || *last < *first)
      throw std::invalid_argument("bad seed range '" + std::string(term) + "': expected A..B with integers A <= B");
    // The difference is one less than the number of seeds, hence >=: 0..9999999 passes and
    // 0..10000000 does not. It cannot wrap, as a reversed range was refused above. The bound holds
    // for each term, not for the whole list.
    if (*last - *first >= longest_seed_range)
      throw std::invalid_argument("seed range '" + std::string(term) + "' is longer than " +
                                  std::to_string(longest_seed_range) + " seeds");
    // The end is tested after the push: with a last seed of UINT64_MAX, a condition k <= *last
    // would hold forever.
    for (uint64_t k = *first;; ++k) {
      seeds.push_back({seed_from_integer(k), k});
      if (k == *last) break;
    }
  }
  return seeds;
}

std::vector<uint64_t> parse_unsigned_list(std::string_view text, uint64_t limit) {
  std::vector<uint64_t> values;
  for (std::string_view item : split_commas(text)) {
    const auto value = parse_unsigned(item);
    if (!value || *value > limit)
      throw std::invalid_argument("bad list item '" + std::string(item) + "': expected an integer from 0 to " +
                                  std::to_string(limit));
    values.push_back(*value);
  }
  return values;
}

}  // namespace host
