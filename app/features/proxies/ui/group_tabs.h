#pragma once

// The strip of group tabs above the tab form of the proxies page: one pill per group, scrolling
// sideways when they do not fit, the current page's tab highlighted and kept centred; while the
// tabs overflow, a "Proxy group" button opens a menu of every group and the strip's end fades
// while more tabs lie beyond it.

#include "app/tavik_ui/guard/view_guard.h"
#include "app/features/proxies/group_tab_extents.h"
#include "app/models/common/group.h"
#include "app/tavik_ui/tabs/tab_controller.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

#include <QLocale>

namespace ov {

class GroupTabs final : public tk::StatefulWidget {
 public:
  GroupTabs(tavik::TabController* controller, QList<Group> groups, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), controller(controller), groups(std::move(groups)) {}
  tavik::TabController* controller;
  QList<Group> groups;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// What the tab widths were computed for: they are measured again only when one of these moves.
struct _TabExtentsKey {
  QList<QString> names;
  tk::TextStyle style;
  bool boldText = false;
  double textScale = 1;
  bool rtl = false;
  QString locale;
  double minWidth = 0;
  double padding = 0;
  bool operator==(const _TabExtentsKey&) const = default;
};

class GroupTabsState final : public tk::State<GroupTabs> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // For tests: the extents last used, how often they were measured, the strip's controller.
  const GroupTabExtents& extents() const { return _extents; }
  int measurements() const { return _measurements; }
  const tk::ScrollControllerRef& strip() const { return _scroll; }
  bool overflowing() const { return _overflowing->value(); }
  double fade() const { return _fade->value(); }
  int selected() const { return _selected->value(); }
  const QList<QString>& names() const { return _names; }

 private:
  void _follow(tavik::TabController* controller);
  void _unfollow();
  void _handleAnimation();
  void _reveal(bool jump = false);
  void _select(int index);
  bool _handleMetrics(const tk::ScrollMetrics& metrics);
  void _takeNames();
  void _updateExtents(tk::BuildContext& context);
  tk::WidgetRef _buildTabs(tk::BuildContext& context);
  tk::WidgetRef _buildMoreButton(tk::BuildContext& context);

  tk::ScrollControllerRef _scroll = std::make_shared<tk::ScrollController>();
  std::shared_ptr<tk::ValueNotifier<bool>> _overflowing = std::make_shared<tk::ValueNotifier<bool>>(false);
  std::shared_ptr<tk::ValueNotifier<double>> _fade = std::make_shared<tk::ValueNotifier<double>>(0.0);
  std::shared_ptr<tk::ValueNotifier<int>> _selected = std::make_shared<tk::ValueNotifier<int>>(0);
  QList<QString> _names;  // the groups' names, taken when the groups change
  tavik::TabController* _following = nullptr;
  tk::ListenerId _animationListener = 0;
  std::optional<_TabExtentsKey> _extentsKey;
  GroupTabExtents _extents;
  int _measurements = 0;
  tavik::ViewGuard _guard{this};
};

// One tab: a pill card, filled with the primary colour while it is the selected one. It
// rebuilds only when its own selected flag flips.
class _GroupTab final : public tk::StatefulWidget {
 public:
  _GroupTab(QString name, int index, std::shared_ptr<tk::ValueNotifier<int>> selected, std::function<void()> onPressed)
      : name(std::move(name)), index(index), selected(std::move(selected)), onPressed(std::move(onPressed)) {}
  QString name;
  int index;
  std::shared_ptr<tk::ValueNotifier<int>> selected;
  std::function<void()> onPressed;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _GroupTabState final : public tk::State<_GroupTab> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  int builds() const { return _builds; }

 private:
  void _handleSelected();
  std::shared_ptr<tk::ValueNotifier<int>> _listening;
  tk::ListenerId _id = 0;
  bool _isSelected = false;
  int _builds = 0;
};

}  // namespace ov
