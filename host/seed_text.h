// The textual forms of a challenge seed that satrun accepts: 64 hex digits
// for the 32 bytes, or a decimal integer k standing for the seed whose first
// 8 bytes are k in little-endian order and the rest zero. Text of 64 digits
// is always read as hex.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using Seed = std::array<uint8_t, 32>;

// 64 hex digits (either case), byte 0 first; nullopt for anything else.
std::optional<Seed> parse_hex_seed(std::string_view text);
std::string seed_to_hex(const Seed& seed);
Seed seed_from_integer(uint64_t k);

// One seed in either form; nullopt for anything else.
std::optional<Seed> parse_seed(std::string_view text);

// A strict unsigned decimal; nullopt on sign, junk, empty or overflow.
std::optional<uint64_t> parse_unsigned(std::string_view text);

struct ListedSeed {
  Seed seed;
  std::optional<uint64_t> index;  // k, for a seed given as an integer
};

// A comma-separated list of seed terms: "A..B" (inclusive), "k" or a
// 64-hex-digit seed. Throws std::invalid_argument naming the bad term.
std::vector<ListedSeed> parse_seed_list(std::string_view text);

// A comma-separated list of unsigned decimals, each at most `limit`.
// Throws std::invalid_argument naming the bad item.
std::vector<uint64_t> parse_unsigned_list(std::string_view text, uint64_t limit);

}  // namespace host
