#pragma once

// Helpers of the configuration's readers: a YAML node's value with the line named when it is
// not one.

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/lib/config/config_error.h"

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

// A mapping's entries by key, read once: yaml-cpp's lookup turns every key it passes into a
// text again, for each key asked. The first entry of a key answers, as yaml-cpp's lookup does.
class Fields {
public:
  explicit Fields(const YAML::Node& map) {
    for (const auto& entry : map)
      if (entry.first.IsScalar()) _entries.emplace_back(entry.first.Scalar(), entry.second);
  }
  // An undefined node (false as a condition) when the key is absent.
  YAML::Node operator[](std::string_view key) const {
    for (const auto& [name, value] : _entries)
      if (name == key) return value;
    return _absent;
  }

private:
  std::vector<std::pair<std::string, YAML::Node>> _entries;
  YAML::Node _absent{YAML::NodeType::Undefined};
};

}  // namespace yaml_read

}  // namespace ovplat::core
