/*
 * Ties each kind of copy to the table whose commits make it read again. The overload is picked by
 * the copy's type and passes one table name to followTables, which builds the watch.
 */
#include "app/database/copies/copy_sources.h"

namespace ov {

namespace {
QSet<QString> table(const char* name) { return {QString::fromLatin1(name)}; }
}  // namespace

CopySource followSource(Database& d, Profiles& c, TableWatchStart s) { return followTables(d, c, table("profiles"), s); }
CopySource followSource(Database& d, Scripts& c, TableWatchStart s) { return followTables(d, c, table("scripts"), s); }
CopySource followSource(Database& d, IconSets& c, TableWatchStart s) { return followTables(d, c, table("icon_sets"), s); }
// The name must be the table the copy's reader selects from, as ClashProvidersDao::query does
// here. A mismatch still compiles, but changes to the real table would not trigger a new read.
CopySource followSource(Database& d, ClashProviders& c, TableWatchStart s) { return followTables(d, c, table("clash_providers"), s); }
CopySource followSource(Database& d, MitmModules& c, TableWatchStart s) { return followTables(d, c, table("mitm_modules"), s); }
// Global and profile rules watch the same table, so a commit to either kind makes both copies read
// again.
CopySource followSource(Database& d, GlobalRules& c, TableWatchStart s) { return followTables(d, c, table("rules"), s); }
CopySource followSource(Database& d, ProfileRules& c, TableWatchStart s) { return followTables(d, c, table("rules"), s); }
CopySource followSource(Database& d, ProfileDisabledRuleIds& c, TableWatchStart s) { return followTables(d, c, table("disabled_rules"), s); }
CopySource followSource(Database& d, ProxyGroups& c, TableWatchStart s) { return followTables(d, c, table("proxy_groups"), s); }
CopySource followSource(Database& d, CustomProxies& c, TableWatchStart s) { return followTables(d, c, table("custom_proxies"), s); }
CopySource followSource(Database& d, ProxyDialers& c, TableWatchStart s) { return followTables(d, c, table("proxy_dialers"), s); }

}  // namespace ov
