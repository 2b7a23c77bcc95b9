#pragma once

// Configurations read and compiled away from the event loop: everything a new configuration
// needs that touches no running state (the files read, the YAML converted, the providers' files
// taken, RULE-SET rules expanded, the rule matcher built). The core swaps the result in whole
// on its loop, the one place the live configuration changes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/provider.h"
#include "platform/core/lib/route/rules.h"

namespace ovplat::core {

struct CompiledConfig {
  std::shared_ptr<const Config> base;    // as read, before the providers' proxies join it
  std::shared_ptr<const Config> config;  // what routes: with the providers' proxies and rule sets
  RuleMatcher matcher;                   // of config->rules
  // What compiling again needs of the profile's top level: the groups' "name" and "use".
  Json topLevel = Json::object();
  // A setup's providers, their contents read; none: the running ones stay.
  std::optional<std::vector<Provider>> providers;
};

// Where config.setup reads: a profile with its overlay, or (no path) the home folder's
// "config.yaml".
struct SetupSource {
  std::string path;
  std::string overlay;
  std::string homeDir;
};

// Throws ConfigError.
CompiledConfig compileSetup(const SetupSource& source);
// `base` compiled again with these providers' contents (a provider changed, or settings did).
CompiledConfig compileWith(std::shared_ptr<const Config> base, Json topLevel, const std::vector<Provider>& providers);

}  // namespace ovplat::core
