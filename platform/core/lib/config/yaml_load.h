#pragma once

// YAML text as the core takes it from profiles, overlays, subscriptions and providers: outside
// input, so it is checked before a node graph is built. yaml-cpp shares an aliased node rather
// than copying it, so an alias inside its own anchor makes a cyclic graph and nested aliases
// make a small text stand for a huge tree; every walk over such a graph (the JSON conversion
// above all) would recurse without end or copy without bound. loadYaml first runs the parser's
// events through a scan that sizes the tree as a full walk would see it, aliases expanded.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// What one YAML text may hold; past any of them loadYaml refuses it.
inline constexpr size_t kMaxYamlBytes = 32u * 1024 * 1024;  // the text itself
inline constexpr unsigned kMaxYamlDepth = 128;              // levels of nesting, aliases expanded
inline constexpr uint64_t kMaxYamlNodes = 4'000'000;        // nodes of the tree, aliases expanded
inline constexpr uint64_t kMaxAliasNodes = 1'000'000;       // nodes the aliases copy, in all
inline constexpr uint64_t kMaxAliasBytes = 64u * 1024 * 1024;  // scalar bytes the aliases copy, in all

// The one document of `text` (an empty text is a null node). Throws ConfigError naming the
// cause and the line: past a limit above, an alias inside the node it stands for, a key that is
// a list or a mapping, a text that is not UTF-8, a second document, or the parser's own error.
// The graph it gives is acyclic and within the limits.
YAML::Node loadYaml(std::string_view text);

// The node as JSON: plain scalars typed as YAML 1.2's core schema types them (null, booleans,
// integers, floats), everything else as text; a duplicate key keeps its first place and its last
// value. Refuses (ConfigError) a graph deeper than kMaxYamlDepth or larger than kMaxYamlNodes,
// and a key that is not a scalar.
Json yamlToJson(const YAML::Node& node);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view text);

}  // namespace ovplat::core
