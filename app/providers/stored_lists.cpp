/*
 * Connects three database reads to the provider container. The two list notifiers give follow() a
 * factory that makes their table copy from the storage's database, while the count notifier sets
 * up its own watch, returns loading and passes later answers on through setState.
 */
#include "app/providers/stored_lists.h"

#include "app/database/proxy_groups_dao.h"

namespace ov {

const NotifierProvider<IconSetsList> iconSetsProvider("iconSetsProvider", Lifetime::keepAlive);
const NotifierProvider<MitmModulesList> mitmModulesProvider("mitmModulesProvider");

std::optional<QList<IconSet>> IconSetsList::build(Ref& ref) {
  return follow(ref, [](const CopyStorage& s) { return std::make_unique<IconSets>(*s.database); });
}

std::optional<QList<MitmModule>> MitmModulesList::build(Ref& ref) {
  return follow(ref, [](const CopyStorage& s) { return std::make_unique<MitmModules>(*s.database); });
}

AsyncValue<qint64> ProfileGroupsCount::build(Ref& ref) {
  // Dropped before the storage check, so a build that finds no storage doesn't keep the former
  // watch.
  _watch.reset();
  const std::optional<CopyStorage> storage = ref.read(copyStorageProvider);
  if (!storage) return AsyncValue<qint64>::loading();
  // Copied so that the query lambda captures a plain number and not this notifier.
  const qint64 id = _profileId;
  // The watch answers on a later turn of the loop, never inside this build.
  _watch = watchSelect(
      *storage->database, {QStringLiteral("proxy_groups")},
      [id](SqliteConnection& c) { return ProxyGroupsDao::profileGroupsCount(c, id); },
      [this](const qint64& count) {
        if (mounted()) setState(AsyncValue<qint64>::data(count));
      },
      [this](std::exception_ptr error) {
        if (mounted()) setState(AsyncValue<qint64>::error(std::move(error), state().valueOrPrevious()));
      });
  return AsyncValue<qint64>::loading();
}

const NotifierFamily<qint64, ProfileGroupsCount> profileGroupsCountProvider(
    "profileGroupsCountProvider", notifierMembers<qint64, ProfileGroupsCount>());

}  // namespace ov
