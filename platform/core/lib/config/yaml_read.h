#pragma once

// Helpers of the configuration's readers: a YAML node's value with the line named when it is
// not one.

#include <yaml-cpp/yaml.h>

#include <string>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

namespace yaml_read {

// " (line N)" where the YAML reader knows the node's line; empty otherwise.
inline std::string at(const YAML::Node& node) {
  const YAML::Mark m = node.Mark();
  return m.is_null() ? std::string() : " (line " + std::to_string(m.line + 1) + ")";
}

// The node as T; a ConfigError naming `what` and the line when it is not one.
template <typename T>
T scalar(const YAML::Node& node, const std::string& what) {
  try {
    return node.as<T>();
  } catch (const YAML::Exception&) {
    throw ConfigError(what + " has a wrong value" + at(node));
  }
}

}  // namespace yaml_read

}  // namespace ovplat::core
