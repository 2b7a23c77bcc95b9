#pragma once
#include "app/models/glyph.h"
#include "app/tavik_ui/popups/popup.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/component.h"

#include <optional>
#include <set>

namespace tavik {

// Starts a new section of a menu: a divider, then the title when it has one.
struct PopupMenuSection {
  std::optional<QString> title;
};

// One row of a popup menu.
struct PopupMenuItem {
  QString label;
  std::optional<QString> value;     // after the label, on the same line
  std::optional<QString> subtitle;  // under the label, at most two lines
  std::optional<ov::Glyph> glyph;
  // None disables the row unless it has children.
  std::function<void()> onTap;
  bool destructive = false;
  // None: no check state; false or true: checkable, initially so.
  std::optional<bool> checked;
  // Tapping flips the check mark and runs onTap while the menu stays open.
  bool toggles = false;
  std::optional<PopupMenuSection> section;
  // A non-empty list opens a submenu of these in place of onTap.
  std::vector<PopupMenuItem> children;
};

// The kit's menu: a card of rows; a row with children unfolds a submenu card over this one,
// growing out of the row, which becomes its header. A press carried in from the anchor
// highlights the row under it and picks it on release.
class PopupMenu final : public tk::StatefulWidget {
 public:
  explicit PopupMenu(std::vector<PopupMenuItem> items, std::optional<int> maxVisibleItems = std::nullopt,
                     tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), items(std::move(items)), maxVisibleItems(maxVisibleItems) {}
  std::vector<PopupMenuItem> items;
  std::optional<int> maxVisibleItems;
  static constexpr double labelMaxWidth = 240;
  static constexpr double kMinWidth = 160, kMaxWidth = 280;
  static constexpr tk::Duration kUnfold = std::chrono::milliseconds(420), kFold = std::chrono::milliseconds(340);
  static constexpr tk::Duration kHold = std::chrono::milliseconds(400);
  std::unique_ptr<tk::StateBase> createState() const override;
  static const ov::Glyph& checkMark();
};

class PopupMenuState final : public tk::State<PopupMenu> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The number of open submenus.
  size_t depth() const { return _steps.size(); }
  bool folding() const { return _folding; }
  // The highlighted row of the top card (−1 its header), if any.
  std::optional<int> pressed() const { return _pressed; }
  // Folds the top submenu; false at the root.
  bool fold();

 private:
  struct Step {
    int index;
    double y, height, width;
  };
  struct Level {
    const std::vector<PopupMenuItem>* items;
    const PopupMenuItem* item;
    const Step* step;
    double top, minWidth, nextMinWidth, maxWidth;
  };
  std::vector<Level> levels() const;
  tk::WidgetRef buildLevel(tk::BuildContext& context, const std::vector<Level>& all, size_t i);
  tk::WidgetRef buildRow(tk::BuildContext& context, const PopupMenuItem& item, const std::vector<int>& path, bool highlighted,
                         bool header, std::function<void()> action, double arrow);
  std::function<void()> actionOf(const PopupMenuItem& item, const std::vector<int>& path);
  bool isChecked(const PopupMenuItem& item, const std::vector<int>& path) const;
  std::vector<int> pathTo(size_t level, int index) const;
  void open(int index);
  void select(std::function<void()> action);
  void toggle(const std::vector<int>& path, const std::function<void()>& action);
  void toggleTop();
  // The row of the top card under a global position: its index (−1 the header) and action.
  std::optional<std::pair<int, std::function<void()>>> rowAt(QPointF global) const;
  void hold(int index, std::function<void()> action, bool holdable);
  void slidePress(QPointF global);
  void endPress(QPointF global);
  void cancelPress();
  void attachToScope();

  std::shared_ptr<tk::AnimationController> _unfold;
  std::vector<Step> _steps;
  bool _folding = false;
  std::optional<int> _pressed;
  tk::Timer _hold;
  bool _holdFired = false;
  // Rows whose check mark the user flipped, by their index path from the root.
  std::set<std::vector<int>> _toggled;
  // Row keys per card, by index (−1 the header); the last card's are the ones looked up.
  std::vector<std::map<int, tk::GlobalKeyRef>> _rowKeys;
  size_t _buildingLevel = 0;
  std::map<int, std::pair<std::function<void()>, bool>> _rowActions;  // action, holdable
  std::vector<tk::GlobalKeyRef> _cardKeys;
  tk::GlobalKeyRef _stackKey = tk::makeGlobalKey();
  const PopupScope* _scope = nullptr;
  std::shared_ptr<CarriedPress> _press;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace tavik
