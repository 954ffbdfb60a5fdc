// Where satrun and a module come from: enough for a result line to say which
// build and target produced it.
#pragma once

#include <string>

namespace host {

// The project's version, as the build names it ("0.1.0").
std::string project_version();

// The path of the running satrun executable.
std::string executable_path();

// <directory of satrun>/../lib/libnative_sat.so, the module built beside it.
std::string default_module_path();

// "x86_64-linux", "aarch64-linux", ...: what satrun itself was built for.
std::string host_target();

// Compiler and build type of satrun.
std::string host_build();

// The machine a module's ELF header names ("aarch64", "x86_64", ...), or
// "unknown" when the file cannot be read as ELF.
std::string module_target(const std::string& path);

// FNV-1a 64 of the module file's bytes in hex, naming the exact build; empty
// when the file cannot be read.
std::string module_digest(const std::string& path);

// What `satrun --version` prints: version, build and target of satrun, and
// the target and digest of the module at `module_path` (or why it cannot be
// read), without a final newline.
std::string version_text(const std::string& module_path);

}  // namespace host
