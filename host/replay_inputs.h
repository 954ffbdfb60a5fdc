// What a report records besides the challenge's own figures so that the run
// can be made again: the digest of the input's decoded bytes and the
// hyperparameter text (or, when JSON cannot carry it, its digest and file).
#pragma once

#include <optional>
#include <string>

#include "host/run_report.h"

namespace host {

// FNV-1a of the bytes a reader gets from `path` (gzip, xz and bzip2
// decompressed); nullopt for standard input, which cannot be read again.
// InputError when the file cannot be read.
std::optional<std::string> decoded_input_digest(const std::string& path);

// FNV-1a of `bytes`, in hex.
std::string bytes_digest(const std::string& bytes);

// Records the hyperparameters a call was given: their digest always, the
// file they came from when they did, and the text itself when it was given
// as an option and is valid UTF-8 (a JSON string carries nothing else).
void record_hyperparameters(const std::optional<std::string>& text, const std::string& file, ChallengeSource& source);

}  // namespace host
