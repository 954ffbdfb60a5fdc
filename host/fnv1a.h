// 64-bit FNV-1a, the one short digest satrun prints: of a module file, to
// name the exact build a result came from, and of a solution, so that two
// runs can be compared by eye. Not a cryptographic hash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class Fnv1a {
 public:
  void add(std::string_view bytes) {
    for (unsigned char byte : bytes) hash_ = (hash_ ^ byte) * 0x100000001b3ULL;
  }
  uint64_t value() const { return hash_; }
  // Sixteen lowercase hex digits, most significant first.
  std::string hex() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 0; i < 16; ++i) text[15 - i] = digits[(hash_ >> (4 * i)) & 15];
    return text;
  }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace host
