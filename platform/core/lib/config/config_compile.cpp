#include "platform/core/lib/config/config_compile.h"

#include <malloc.h>

#include "platform/core/lib/config/config_geodata.h"

namespace ovplat::core {

CompiledConfig compileSetup(const SetupSource& source) {
  CompiledConfig out;
  std::vector<Provider> providers;
  {
    // The text is parsed once: the configuration and the sections compiling reads again both
    // come from the one tree.
    const bool home = source.path.empty();
    ProfileRead read = readProfileLayers(readTextFile(home ? source.homeDir + "/config.yaml" : source.path),
                                         home ? std::string() : source.overlay);
    providers = readProviders(read.topLevel, source.homeDir);
    read.topLevel.erase("proxy-providers");
    read.topLevel.erase("rule-providers");
    out.topLevel = std::move(read.topLevel);
    read.config.geo.homeDir = source.homeDir;
    // The tree is gone, but the entries' own strings lie scattered over its pages and would keep
    // them: copies made now lie together, and the pages go back whole with the originals.
    Config& c = read.config;
    c.proxies = std::vector<ProxyDef>(c.proxies.get());
    c.rules = std::vector<Rule>(c.rules.get());
    c.groups = std::vector<GroupDef>(c.groups);
    out.base = std::make_shared<const Config>(std::move(c));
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
  out.matcher = RuleMatcher(config->rules);
  out.config = std::move(config);
  out.base = std::move(base);
  out.topLevel = std::move(topLevel);
  return out;
}

}  // namespace ovplat::core
