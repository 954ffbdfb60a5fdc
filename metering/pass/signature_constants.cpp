#include "metering/pass/signature_constants.h"

using namespace llvm;

namespace metering {
namespace {

// The splitmix64 finaliser: a bijective mix with good avalanche.
uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// 64-bit FNV-1a.
uint64_t hash_bytes(StringRef bytes, uint64_t hash = 0xcbf29ce484222325ULL) {
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
  return hash;
}

uint64_t rotl64(uint64_t x, unsigned k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

uint64_t signature_constant(StringRef module_key, StringRef function_name, uint64_t ordinal, bool widened) {
  const uint64_t key = hash_bytes(function_name, mix64(hash_bytes(module_key)));
  uint64_t constant = mix64(key + 0x9e3779b97f4a7c15ULL * (ordinal + 1));
  if (widened) constant = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(constant)));
  return constant != 0 ? constant : 0x9e3779b97f4a7c15ULL;
}

SignatureWidening SignatureWidening::of(StringRef module_key, StringRef function_name, bool widened) {
  if (!widened) return {};
  const uint64_t key = mix64(hash_bytes(function_name, mix64(hash_bytes(module_key))) ^ 0x5851f42d4c957f2dULL);
  const unsigned a = 1 + static_cast<unsigned>(key % 63);
  unsigned b = 1 + static_cast<unsigned>((key >> 8) % 62);
  if (b >= a) ++b;
  return {a, b};
}

uint64_t SignatureWidening::apply(uint64_t x) const { return identity() ? x : x ^ rotl64(x, a) ^ rotl64(x, b); }

}  // namespace metering
