#pragma once

#include <stdexcept>
#include <string>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// A configuration the core refuses; the text names the line where the YAML reader gives one.
// `details`, where the core knows more, names the entry for a program to point at: for a rule,
// {"rule": its text, "index": its place in its list, "list": the name of its sub-rules list
// (absent for the main rules), and "target": the name it routes to when that is no proxy or
// group, or "problem": why the rule cannot be read}.
class ConfigError : public std::runtime_error {
public:
  explicit ConfigError(const std::string& what, Json details = nullptr)
      : std::runtime_error(what), _details(std::move(details)) {}
  const Json& details() const { return _details; }
  // The text without the line (and column) it ends with, when it ends with one: a line means
  // nothing to a reader of a configuration that was written for the core.
  std::string reason() const;

private:
  Json _details;
};

}  // namespace ovplat::core
