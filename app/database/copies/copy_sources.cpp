#include "app/database/copies/copy_sources.h"

namespace ov {

namespace {
QSet<QString> table(const char* name) { return {QString::fromLatin1(name)}; }
}  // namespace

CopySource followSource(Database& d, Profiles& c) { return followTables(d, c, table("profiles")); }
CopySource followSource(Database& d, Scripts& c) { return followTables(d, c, table("scripts")); }
CopySource followSource(Database& d, IconSets& c) { return followTables(d, c, table("icon_sets")); }
CopySource followSource(Database& d, ClashProviders& c) { return followTables(d, c, table("clash_providers")); }
CopySource followSource(Database& d, MitmModules& c) { return followTables(d, c, table("mitm_modules")); }
CopySource followSource(Database& d, GlobalRules& c) { return followTables(d, c, table("rules")); }
CopySource followSource(Database& d, ProfileRules& c) { return followTables(d, c, table("rules")); }
CopySource followSource(Database& d, ProfileDisabledRuleIds& c) { return followTables(d, c, table("disabled_rules")); }
CopySource followSource(Database& d, ProxyGroups& c) { return followTables(d, c, table("proxy_groups")); }
CopySource followSource(Database& d, CustomProxies& c) { return followTables(d, c, table("custom_proxies")); }
CopySource followSource(Database& d, ProxyDialers& c) { return followTables(d, c, table("proxy_dialers")); }

}  // namespace ov
