// The 64 bytes a module's process reads as its hashing keys. The module asks
// the operating system's random source for them (getrandom) once per
// process; satrun exports a getrandom of its own, which modules bind to, so
// that the keys the host chose for a run are the bytes that read returns.
// With the keys recorded in its report, a run can be made again and must
// then charge the same fuel and fold the same signature.
//
// Only the run's own process installs keys, right before entry_point is
// called; everywhere else (satrun itself, a process without keys) getrandom
// is the system call, and the host draws the keys it hands out from the
// system call directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::size_t process_key_bytes = 64;
using ProcessKeys = std::array<uint8_t, process_key_bytes>;

// Exactly 128 hex digits (either case), byte 0 first; nullopt otherwise.
std::optional<ProcessKeys> parse_process_keys(std::string_view text);

// 128 lowercase hex digits, byte 0 first.
std::string process_keys_hex(const ProcessKeys& keys);

// Why `text` is not a set of keys, for the message that names the option.
std::string process_keys_problem(std::string_view text);

// 64 bytes from the operating system's random source (the system call, never
// installed keys). Throws std::runtime_error when the source fails.
ProcessKeys draw_process_keys();

// From now on this process's getrandom returns the bytes of `keys`: the
// reads together give byte 0 to 63, then byte 0 again. Called in the run's
// process before entry_point; it is the whole of what the module is told.
void use_process_keys_in_this_process(const ProcessKeys& keys);

}  // namespace host
