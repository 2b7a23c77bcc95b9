#pragma once
// Groups of rows in one lazy sliver, each under a header with its title and row count that folds
// the group open and shut with a spring. While a group moves, its first rows are one block that
// grows or shrinks; at rest they are ordinary list children, built only when visible.

#include "app/models/glyph.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/component.h"

#include <map>
#include <set>

namespace tavik {

namespace UnfoldMotion {
// Mass 1, stiffness 631.65, damping 50.27: just over critically damped.
tk::SpringDescription spring();
// Drives `controller` towards 1 (open) or 0 along the fold spring, from its current value and
// velocity when `animate`, else straight to the end.
void run(tk::AnimationController& controller, bool animate, bool open);
// The fold chevron's rotation in turns for an open fraction: −0.25 (pointing right) to 0 (down).
double chevronTurns(double open);
}  // namespace UnfoldMotion

struct CollapsibleGroup {
  QString key;  // identifies the group across rebuilds
  QString title;
  int count = 0;
};

// A group's title and row count, with a chevron that turns as the group opens when it toggles.
class CollapsibleHeader final : public tk::StatefulWidget {
 public:
  CollapsibleHeader(QString title, int count, tk::AnimationRef<double> animation, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), count(count), animation(std::move(animation)) {}
  QString title;
  int count;
  tk::AnimationRef<double> animation;  // 0 closed, 1 open
  std::function<void()> onToggle;      // none: a plain header
  static const ov::Glyph& chevron();
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CollapsibleHeaderState final : public tk::State<CollapsibleHeader> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool highlighted() const { return _highlight; }

 private:
  bool _highlight = false;
};

class SliverCollapsibleGroups final : public tk::StatefulWidget {
 public:
  using ItemBuilder = std::function<tk::WidgetRef(tk::BuildContext&, int group, int item)>;
  SliverCollapsibleGroups(std::vector<CollapsibleGroup> groups, ItemBuilder itemBuilder, bool collapsible, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), groups(std::move(groups)), itemBuilder(std::move(itemBuilder)), collapsible(collapsible) {}
  std::vector<CollapsibleGroup> groups;
  ItemBuilder itemBuilder;
  bool collapsible;  // false: every group open, plain headers
  static constexpr double kMinRowExtent = 48;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SliverCollapsibleGroupsState final : public tk::State<SliverCollapsibleGroups> {
 public:
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool isOpen(const CollapsibleGroup& g) const { return !widget().collapsible || _open.count(g.key); }
  void toggle(const QString& key);
  // The fold in progress of a group, or null at rest.
  tk::AnimationController* motionOf(const QString& key) const;
  // The rows shown in the moving block: as many rows of 48 as the view shows, and one more.
  int unfoldingCount(const CollapsibleGroup& g, tk::BuildContext& context) const;

 private:
  struct Entry {
    int group;
    enum Kind { header, row, unfolding } kind;
    int item = 0;
  };
  void move(const QString& key, bool open);
  void settle(const QString& key, tk::AnimationStatus status);
  tk::WidgetRef buildEntry(tk::BuildContext& context, const Entry& e);
  tk::WidgetRef buildRow(tk::BuildContext& context, int group, int item);

  std::set<QString> _open;
  std::map<QString, std::shared_ptr<tk::AnimationController>> _controllers;
  std::map<QString, std::vector<tk::GlobalKeyRef>> _keys;
  std::vector<Entry> _entries;
};

// One collapsible group as a sliver.
class SliverCollapsibleSection final : public tk::StatelessWidget {
 public:
  SliverCollapsibleSection(QString title, int count, tk::IndexedWidgetBuilder itemBuilder, bool collapsible, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), count(count), itemBuilder(std::move(itemBuilder)),
        collapsible(collapsible) {}
  QString title;
  int count;
  tk::IndexedWidgetBuilder itemBuilder;
  bool collapsible;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
