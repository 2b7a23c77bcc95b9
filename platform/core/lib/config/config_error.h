#pragma once

#include <stdexcept>

namespace ovplat::core {

// A configuration the core refuses; the text names the line where the YAML reader gives one.
class ConfigError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace ovplat::core
