#pragma once

// Writing whole lists into the database in one transaction, merged into what is stored or
// replacing it, followed by the purge of rows whose profile, rule or custom proxy is gone.

#include "app/database/sqlite.h"
#include "app/models/clash_provider.h"
#include "app/models/custom_proxy.h"
#include "app/models/mitm_module.h"
#include "app/models/profile.h"
#include "app/models/proxy_dialer.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"
#include "app/models/script.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace ov {

class Database;

// Rules left in a database file (a backup's staged copy) and written from it by one statement,
// in place of reading them into objects and writing them back; `keys` from
// RulesDao::keysIfStoredAsWritten over that file.
struct StagedRules {
  QString databasePath;
  QList<std::pair<qint64, QByteArray>> keys;
};

struct RestoreData {
  QList<Profile> profiles;
  QList<Rule> rules;
  // In place of `rules` (never beside them): the file's rules in their list order.
  std::optional<StagedRules> stagedRules;
  QList<DisabledRule> disabledRules;
  QList<ProxyGroup> proxyGroups;
  QList<CustomProxy> customProxies;
  QList<ProxyDialer> proxyDialers;
  QList<Script> scripts;
  QList<ClashProvider> clashProviders;
  QList<MitmModule> mitmModules;
  bool isEmpty() const;
};

// Nothing is written when every list is empty (also when replacing). Otherwise, in one
// transaction with foreign keys deferred to the commit: the merging (`isOverride` false) or
// replacing writes of each table, then the orphan purge. A failure rolls everything back. Staged
// rules attach their file for the transaction only.
void restoreWithConnection(SqliteConnection& c, const RestoreData& data, bool isOverride);
QCoro::Task<void> restore(Database& database, RestoreData data, bool isOverride = false);

// Custom proxies, providers, scripts and MITM modules are never purged.
// Deletes rules of missing profiles (global rules stay), disabled rules of missing profiles or
// rules, proxy groups of missing profiles, dialers of missing profiles or proxies.
void purgeOrphans(SqliteConnection& c);

}  // namespace ov
