/*
 * Carries a whole backup into the database as one unit that either lands completely or not at all.
 * `restore` moves its data into a lambda, queues it on the database and awaits it;
 * `restoreWithConnection` does the work on the connection it is given. The order there is fixed:
 * attach the staged file, open the transaction, write each table, purge orphans, commit, detach.
 */
#include "app/database/restore.h"

#include "app/database/clash_providers_dao.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/database.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/database/scripts_dao.h"

namespace ov {

namespace {

// Goes into SQL text as a quoted name, and `RulesDao::putAllFromAttached` throws for anything but
// lowercase ASCII letters and underscores.
const QString kStagedSchema = QStringLiteral("restore_source");

// The staged rules' file attached for the scope; no transaction may be open.
class AttachedRules {
 public:
  AttachedRules(SqliteConnection& c, const std::optional<StagedRules>& staged) : _c(c) {
    if (!staged) return;
    c.run(QStringLiteral("ATTACH DATABASE ? AS \"") + kStagedSchema + u'"', {sqlValue(staged->databasePath)});
    _attached = true;
  }
  ~AttachedRules() {
    if (!_attached) return;
    try {
      _c.exec(QStringLiteral("DETACH DATABASE \"") + kStagedSchema + u'"');
    } catch (...) {  // only read: a file left attached loses nothing, the next attach fails loudly
    }
  }
  AttachedRules(const AttachedRules&) = delete;
  AttachedRules& operator=(const AttachedRules&) = delete;

 private:
  SqliteConnection& _c;
  bool _attached = false;
};

}  // namespace

bool RestoreData::isEmpty() const {
  // Staged rules count by their keys, so a staged file with no keys is as empty as none. One
  // non-empty list is enough to go on: replacing with a single script still clears the stored
  // rules.
  return profiles.isEmpty() && rules.isEmpty() && (!stagedRules || stagedRules->keys.isEmpty()) &&
         disabledRules.isEmpty() && proxyGroups.isEmpty() &&
         customProxies.isEmpty() && proxyDialers.isEmpty() && scripts.isEmpty() && clashProviders.isEmpty() &&
         mitmModules.isEmpty();
}

void purgeOrphans(SqliteConnection& c) {
  // The NULL test matters when no profile is left: `NULL NOT IN` an empty set is true in SQLite,
  // so without it the global rules would go too.
  c.run(QStringLiteral("DELETE FROM \"rules\" WHERE \"profile_id\" IS NOT NULL AND \"profile_id\" NOT IN "
                       "(SELECT \"id\" FROM \"profiles\")"));
  // Must follow the delete above. If rule 5 belonged to a missing profile, it is gone by now, and
  // a row of profile 1 that disables rule 5 goes here.
  c.run(QStringLiteral("DELETE FROM \"disabled_rules\" WHERE \"profile_id\" NOT IN (SELECT \"id\" FROM \"profiles\") "
                       "OR \"rule_id\" NOT IN (SELECT \"id\" FROM \"rules\")"));
  c.run(QStringLiteral("DELETE FROM \"proxy_groups\" WHERE \"profile_id\" NOT IN (SELECT \"id\" FROM \"profiles\")"));
  c.run(QStringLiteral("DELETE FROM \"proxy_dialers\" WHERE \"profile_id\" NOT IN (SELECT \"id\" FROM \"profiles\") "
                       "OR \"proxy_id\" NOT IN (SELECT \"id\" FROM \"custom_proxies\")"));
}

void restoreWithConnection(SqliteConnection& c, const RestoreData& data, bool isOverride) {
  if (data.isEmpty()) return;
  if (data.stagedRules && !data.rules.isEmpty()) throw std::invalid_argument("rules both listed and staged");
  // Declared outside the transaction so that its destructor detaches after the commit or rollback,
  // also when a write throws.
  const AttachedRules attached(c, data.stagedRules);
  c.transaction([&] {
    // Ends with the transaction: references are checked at commit, after the purge.
    c.exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    if (isOverride) {
      ProfilesDao::setAllWithBatch(c, data.profiles);
      ScriptsDao::setAllWithBatch(c, data.scripts);
      RulesDao::setAllWithBatch(c, data.rules, data.disabledRules);
      // The call above has cleared the old rules and already written the disabled ones, whose
      // staged rules arrive only now; the deferred check allows that. A rule in the file without
      // an entry in `keys` fails the statement and so the whole restore.
      if (data.stagedRules) RulesDao::putAllFromAttached(c, kStagedSchema, data.stagedRules->keys);
      ProxyGroupsDao::setAllWithBatch(c, data.proxyGroups);
      CustomProxiesDao::setAllWithBatch(c, data.customProxies);
      ClashProvidersDao::setAllWithBatch(c, data.clashProviders);
      ProxyDialersDao::setAllWithBatch(c, data.proxyDialers);
      MitmModulesDao::setAllWithBatch(c, data.mitmModules);
    } else {
      ProfilesDao::putAllWithBatch(c, data.profiles);
      ScriptsDao::putAllWithBatch(c, data.scripts);
      // Listed rules get fresh order keys from their list position, whatever their own `order`
      // says; stored rules not in the list keep theirs.
      RulesDao::putAllWithBatch(c, data.rules, data.disabledRules);
      if (data.stagedRules) RulesDao::putAllFromAttached(c, kStagedSchema, data.stagedRules->keys);
      ProxyGroupsDao::putAllWithBatch(c, data.proxyGroups);
      CustomProxiesDao::putAllWithBatch(c, data.customProxies);
      ClashProvidersDao::putAllWithBatch(c, data.clashProviders);
      ProxyDialersDao::putAllWithBatch(c, data.proxyDialers);
      MitmModulesDao::putAllWithBatch(c, data.mitmModules);
    }
    // Looks at whole tables, so orphans stored before this restore go as well.
    purgeOrphans(c);
  });
}

QCoro::Task<void> restore(Database& database, RestoreData data, bool isOverride) {
  // Named lambda and task: GCC 12 mis-compiles a moved capture inside an awaited expression.
  auto body = [data = std::move(data), isOverride](SqliteConnection& c) { restoreWithConnection(c, data, isOverride); };
  QCoro::Task<void> task = database.run(std::move(body));
  co_await std::move(task);
}

}  // namespace ov
