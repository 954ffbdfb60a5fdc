// Test names from the `name` column of a case table.
#pragma once

#include <cctype>
#include <string>

namespace satrun_test {

struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.name;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  }
};

}  // namespace satrun_test
