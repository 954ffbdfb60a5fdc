/*
 * Gathers what identifies a build: satrun's own version, compiler and target are fixed when it is
 * compiled, while its path and a module's machine and digest are read at run time. The version
 * text joins them, and a module that cannot be read gives a fallback text there, not an exception.
 */
#include "host/build_info.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/fnv1a.h"

namespace host {

std::string project_version() { return NATIVE_SAT_VERSION; }

std::string executable_path() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("satrun") : path.string();
}

std::string default_module_path() {
  const std::filesystem::path exe(executable_path());
  // From /opt/x/bin/satrun this gives /opt/x/lib/libnative_sat.so. With the bare fallback name
  // "satrun" both parents are empty and the path becomes the relative lib/libnative_sat.so.
  return (exe.parent_path().parent_path() / "lib" / "libnative_sat.so").string();
}

std::string host_target() {
#if defined(__aarch64__)
  return "aarch64-linux";
#elif defined(__x86_64__)
  return "x86_64-linux";
#else
  return "unknown-linux";
#endif
}

std::string host_build() {
#ifdef NDEBUG
  const char* type = "optimised";
#else
  const char* type = "debug";
#endif
#ifdef __clang_version__
  // Clang is asked for first because it defines __VERSION__ as well. Its version string can end in
  // a space, which would otherwise stand before the comma.
  std::string version = __clang_version__;
  while (!version.empty() && version.back() == ' ') version.pop_back();
  return "clang " + version + ", " + type;
#else
  return std::string(__VERSION__) + ", " + type;
#endif
}

std::string module_target(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[20] = {};
  // Twenty bytes reach just past e_machine; a shorter file counts as unknown.
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return "unknown";
  if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return "unknown";
  // e_machine at offset 18, in the byte order that EI_DATA names.
  const unsigned machine = header[5] == 2 ? (header[18] << 8 | header[19]) : (header[19] << 8 | header[18]);
  switch (machine) {
    case 62: return "x86_64";
    case 183: return "aarch64";
    case 40: return "arm";
    case 243: return "riscv";
    case 3: return "i386";
    default: return "elf-machine-" + std::to_string(machine);
  }
}

std::string module_digest(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  Fnv1a hash;
  char buffer[1 << 16];
  // The last read usually comes up short and fails, yet its bytes still count, hence the test of
  // gcount.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
    hash.add(std::string_view(buffer, static_cast<std::size_t>(file.gcount())));
  return hash.hex();
}

std::string version_text(const std::string& module_path) {
  std::string text = "satrun " + project_version() + "\nbuild   " + host_build() + "\ntarget  " + host_target() +
                     "\nmodule  " + module_path;
  // Tested first, so that the reason is named instead of an "unknown" target with an empty digest.
  if (::access(module_path.c_str(), R_OK) != 0) return text + " (cannot be read: " + std::strerror(errno) + ")";
  return text + " (" + module_target(module_path) + ", FNV-1a " + module_digest(module_path) + ")";
}

}  // namespace host
