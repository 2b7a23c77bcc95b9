/*
 * Turns a profile's files into a CompiledConfig. compileSetup reads and parses the texts, loads
 * the providers' contents, and leaves the rest to compileWith, which merges the providers into a
 * copy of the base, attaches the geodata and builds the matcher. The result also carries the base
 * and the trimmed top level, so a later compile can start at compileWith without reading the
 * profile again.
 */
#include "platform/core/lib/config_compile.h"

#include <malloc.h>

#include "platform/core/lib/config_geodata.h"

namespace ovplat::core {

namespace {

// Only the groups' names and "use" lists are read again; the rest of a large profile's tree is
// not kept.
Json groupUses(const Json& topLevel) {
  Json groups = Json::array();
  const auto it = topLevel.is_object() ? topLevel.find("proxy-groups") : topLevel.end();
  if (topLevel.is_object() && it != topLevel.end() && it->is_array())
    for (const auto& def : *it)
      if (def.is_object() && def.contains("name") && def.contains("use"))
        groups.push_back({{"name", def["name"]}, {"use", def["use"]}});
  return {{"proxy-groups", std::move(groups)}};
}

}  // namespace

CompiledConfig compileSetup(const SetupSource& source) {
  CompiledConfig out;
  std::vector<Provider> providers;
  {
    // These texts and the full top level live only in this block, so they are freed before the
    // providers' contents are read.
    std::string baseText, overlayText;
    Config base;
    if (!source.path.empty()) {
      baseText = readTextFile(source.path);
      overlayText = source.overlay;
      base = parseConfigLayers(baseText, overlayText);
    } else {
      baseText = readTextFile(source.homeDir + "/config.yaml");
      base = parseConfig(baseText);
    }
    base.geo.homeDir = source.homeDir;
    const Json topLevel = layeredTopLevel(baseText, overlayText);
    providers = readProviders(topLevel, source.homeDir);
    out.topLevel = groupUses(topLevel);
    out.base = std::make_shared<const Config>(std::move(base));
  }
  ProviderSet::readContents(providers);
  CompiledConfig compiled = compileWith(out.base, std::move(out.topLevel), providers);
  compiled.providers = std::move(providers);
  // The profile's trees are gone: hand their pages back rather than keep them as the core's.
  malloc_trim(0);
  return compiled;
}

CompiledConfig compileWith(std::shared_ptr<const Config> base, Json topLevel, const std::vector<Provider>& providers) {
  CompiledConfig out;
  auto config = std::make_shared<Config>(ProviderSet::withProviders(*base, topLevel, providers));
  attachGeodata(*config);
  // Reads config, so it must come before the move below.
  out.matcher = RuleMatcher(config->rules);
  out.config = std::move(config);
  // Handed on without the providers merged in, so the next compile starts clean.
  out.base = std::move(base);
  out.topLevel = std::move(topLevel);
  return out;
}

}  // namespace ovplat::core
