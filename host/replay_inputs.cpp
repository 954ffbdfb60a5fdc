/*
 * Makes the digests and fills in the hyperparameter fields that a replay later checks its inputs
 * against.
 */
#include "host/replay_inputs.h"

#include <nlohmann/json.hpp>

#include "host/fnv1a.h"
#include "host/input_stream.h"

namespace host {
namespace {

// Building the JSON value accepts any bytes; it is dump() that throws on invalid UTF-8, so the
// text is written out once as a trial.
bool json_can_carry(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

std::optional<std::string> decoded_input_digest(const std::string& path) {
  if (path == "-") return std::nullopt;
  InputStream input = InputStream::open(path);
  Fnv1a hash;
  std::string piece(1 << 16, '\0');
  // Hashed in pieces of 64 KiB, so a large input is not held in memory whole.
  for (std::size_t got; (got = input.read(piece.data(), piece.size())) > 0;) hash.add({piece.data(), got});
  return hash.hex();
}

std::string bytes_digest(const std::string& bytes) {
  Fnv1a hash;
  hash.add(bytes);
  return hash.hex();
}

void record_hyperparameters(const std::optional<std::string>& text, const std::string& file, ChallengeSource& source) {
  if (!text) return;
  source.hyperparameters_digest = bytes_digest(*text);
  // A file takes precedence over the text. When neither can be recorded, the digest alone shows
  // that hyperparameters were given.
  if (!file.empty())
    source.hyperparameters_file = file;
  else if (json_can_carry(*text))
    source.hyperparameters = *text;
}

}  // namespace host
