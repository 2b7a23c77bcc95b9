#pragma once

// The container's side of the app-wide stored lists: the icon sets and MITM modules (the scripts
// and rule providers are in profile_state.h) and the number of groups of one profile. With the
// storage set (copyStorageProvider) each follows its table while listened.

#include <QList>
#include <memory>

#include "app/database/copies/positioned_copies.h"
#include "app/database/table_watch.h"
#include "app/models/common/icon_set.h"
#include "app/models/mitm_module.h"
#include "app/providers/copy_values.h"
#include "app/providers/state/container.h"

namespace ov {

// The icon sets in their order; absent while they load. Kept for the life of the container.
class IconSetsList final : public FollowedCopyValue<IconSets, QList<IconSet>> {
 public:
  std::optional<QList<IconSet>> build(Ref& ref) override;
};
extern const NotifierProvider<IconSetsList> iconSetsProvider;
// The MITM modules in their order; absent while they load.
class MitmModulesList final : public FollowedCopyValue<MitmModules, QList<MitmModule>> {
 public:
  std::optional<QList<MitmModule>> build(Ref& ref) override;
};
extern const NotifierProvider<MitmModulesList> mitmModulesProvider;

// The number of proxy groups of one profile, watched on the writer connection while anything
// listens; loading until the first read has answered, a failed read as an error (with the last
// count).
class ProfileGroupsCount final : public AutoDisposeNotifierMixin<AsyncValue<qint64>> {
 public:
  explicit ProfileGroupsCount(qint64 profileId) : _profileId(profileId) {}
  AsyncValue<qint64> build(Ref& ref) override;

 private:
  qint64 _profileId;
  std::unique_ptr<TableWatch<qint64>> _watch;
};
extern const NotifierFamily<qint64, ProfileGroupsCount> profileGroupsCountProvider;

}  // namespace ov
