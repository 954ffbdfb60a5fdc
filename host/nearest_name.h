// The valid name closest to a mistyped one, for "did you mean" hints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Edits (insertion, deletion, substitution, swap of neighbours) that turn
// `from` into `to`.
std::size_t edit_distance(std::string_view from, std::string_view to);

// The candidate with the fewest edits from `word`, when it is near enough to
// be the likely intent: at most a third of the word's letters (dashes not
// counted) and at least one, none for a word of fewer than three letters.
// The first of equals wins.
std::optional<std::string> nearest_name(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace host
