// The one kind of error that bad input raises anywhere in the runner: a file
// that cannot be read, a malformed formula, an option value out of range.
// main reports it on standard error and exits with status 2.
#pragma once

#include <stdexcept>

namespace host {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace host
