#pragma once

// The proxy groups of one custom profile, under the "Proxy group" header: add, open, copy,
// reorder, select and delete them. The section owns the scroll view of the page it sits in:
// `leading` stands above the header (the page's overview), `trailing` below the rows. While
// groups are selected or sort mode is on, back clears both and the page stays.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/models/proxy_group.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class CustomProxyGroupsSection final : public tk::StatefulWidget {
 public:
  explicit CustomProxyGroupsSection(qint64 profileId, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  tk::WidgetRef leading, trailing;  // either may be none
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CustomProxyGroupsSectionState final : public tk::State<CustomProxyGroupsSection> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The selected ids of groups still listed.
  QSet<qint64> selection() const;
  bool sortMode() const { return _sortMode; }
  void toggleSelected(qint64 groupId);
  void toggleSorting();
  // All groups, or none when all are selected already.
  void selectAll();
  // Asks first (naming the groups the profile still uses); on confirmation they go.
  void deleteGroups(const QList<qint64>& ids, const QString& message);
  // Copies after their sources, with names made free by a two-digit counter.
  void duplicate(const QList<qint64>& ids);
  // The group editor for `group`, or for a new Selector.
  void addOrUpdate(std::optional<ProxyGroup> group);

 private:
  QList<ProxyGroup> groups() const;
  QSet<qint64> _selectedIds;
  bool _sortMode = false;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
