// Thrown for a command line that cannot be carried out; what() names the option and the
// offending text.
#pragma once

#include <stdexcept>

namespace cli {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace cli
