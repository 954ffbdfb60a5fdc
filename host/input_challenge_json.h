// A challenge record in JSON, exactly as `satrun generate --format json`
// writes it: {"clauses":[[l, ...], ...],"seed":"<64 hex digits>",
// "variable_count":n}. Every 32-bit literal is taken as it stands, 0 and
// those beyond 1..n included, so that any challenge a module can be given
// can be given from a file.
#pragma once

#include "host/challenge_records.h"
#include "host/input_stream.h"

namespace host {

// InputError naming the input for malformed JSON, a missing, repeated or
// unknown key, or a value of the wrong kind or range.
HostChallenge read_challenge_json(InputStream& input);
HostChallenge read_challenge_json_file(const std::string& path);

}  // namespace host
