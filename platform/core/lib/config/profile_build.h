#pragma once

#include <string>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// "profile.outbounds": what the profile at `path` routes to: its "proxies", "proxy-groups",
// "rules", "proxy-providers", "rule-providers" and "sub-rules" as the file holds them (keys the
// file lacks are left out). A file that is no configuration fails with ConfigError.
Json profileOutbounds(const std::string& path);

// "config.validate": why "config.setup" would refuse the profile at `path` taken as the home
// configuration, read and converted as it reads and converts it; null when it would take it.
Json validateProfile(const std::string& path, const std::string& homeDir);

// "profile.build": the profile at `path` with the YAML `overlay` laid over it as "config.setup"
// lays a base (checked the same way), written as YAML to a new file in `spillFolder`; answers
// that file's path. Every text keeps its type when the file is read back.
std::string buildProfile(const std::string& path, const std::string& overlay, const std::string& spillFolder);

// The YAML text of a JSON value: block style, texts quoted where a plain scalar would read back
// as something else.
std::string jsonToYaml(const Json& value);

}  // namespace ovplat::core
