// A report or output that could not be written (a full disk, a closed pipe,
// a file that cannot be created). main turns it into exit status 5 with the
// message on standard error, so a lost report is never taken for success.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace host
