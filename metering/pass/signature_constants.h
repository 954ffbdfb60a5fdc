// The signature constants: each block's constant as the code carries it,
// and the per-function widening that maps it to the constant the block
// contributes at a flush.
#pragma once

#include <cstdint>

#include "llvm/ADT/StringRef.h"

namespace metering {

// A block's signature constant as the code carries it: a pure function of
// the module key, the function's (mangled) name and the block's ordinal in
// the optimised function, so identical builds carry identical constants.
// Never 0, so that every metered block changes the signature. Widened
// constants are sign-extended 32-bit values (see SignatureWidening).
uint64_t signature_constant(llvm::StringRef module_key, llvm::StringRef function_name, uint64_t ordinal, bool widened);

// The map from the constants a function's code carries to the constants
// its blocks contribute: w(x) = x ^ rotl(x, a) ^ rotl(x, b), with distinct
// rotations 0 < a, b < 64 drawn from the function's key. Over GF(2) it is
// multiplication by 1 + t^a + t^b modulo t^64 + 1 = (t + 1)^64, a unit
// because it has an odd number of terms, so w is a bijection; and it is
// linear, so w(c1 ^ c2) = w(c1) ^ w(c2): applying it once to a flush's
// pending exclusive-or equals applying it to each block's constant. The
// short immediates keep a block's metering to an add and an xor of
// immediates on x86-64, while each function's constants still spread over
// its own 33-dimensional subspace of the 64-bit words. The identity when
// the code carries full constants.
struct SignatureWidening {
  unsigned a = 0;
  unsigned b = 0;

  static SignatureWidening of(llvm::StringRef module_key, llvm::StringRef function_name, bool widened);

  bool identity() const { return a == 0; }
  uint64_t apply(uint64_t x) const;
};

}  // namespace metering
