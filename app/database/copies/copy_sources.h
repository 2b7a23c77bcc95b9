#pragma once

// The sources of the table copies: each copy's own read run once now and again after every
// committed change of the tables it shows, every result fed to the copy (held back while its
// writes are in flight) and a failure putting it in its error state. The copies on the writer
// connection (profiles, scripts, rule providers, MITM modules) read there; the others read
// apart, on a reader connection of their own.
//
// A copy shows nothing from the database until it follows its source: the start-up does
//
//   auto source = followSource(database, scripts);                 // keep while the copy lives
//   auto bound = bindCopy(container, scriptsProvider, scripts, ...); // the container's value
//
// Dropping the handle ends the watch; a read still under way then delivers nothing, and a source
// that outlives its copy does nothing. A copy its maker reads at once follows with
// `readAndFollow`, which does not read it twice.

#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/positioned_copies.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/copies/rule_copies.h"
#include "app/database/table_watch.h"

#include <QSet>
#include <QString>

#include <memory>

namespace ov {

using CopySource = std::shared_ptr<void>;

// The copy's reader watched on `tables`.
template <typename V>
CopySource followTables(Database& database, OptimisticCopy<V>& copy, QSet<QString> tables,
                        TableWatchStart start = TableWatchStart::readNow) {
  using Rows = typename OptimisticCopy<V>::SourceRows;
  return std::make_shared<TableWatch<Rows>>(tableChanges(database), std::move(tables), copy.sourceReader(),
                                            copy.resultSink(), copy.errorSink(), start);
}

CopySource followSource(Database& database, Profiles& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, Scripts& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, IconSets& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, ClashProviders& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, MitmModules& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, GlobalRules& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, ProfileRules& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, ProfileDisabledRuleIds& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, ProxyGroups& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, CustomProxies& copy, TableWatchStart start = TableWatchStart::readNow);
CopySource followSource(Database& database, ProxyDialers& copy, TableWatchStart start = TableWatchStart::readNow);

// The copy read once, awaited (its failure is the caller's), and followed from then on with no
// second read: the watch starts before that read, so a change committed meanwhile reads again.
template <typename C>
QCoro::Task<CopySource> readAndFollow(Database& database, C& copy) {
  CopySource source = followSource(database, copy, TableWatchStart::afterChange);
  co_await copy.refresh();
  co_return source;
}

}  // namespace ov
