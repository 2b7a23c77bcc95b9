#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/popups/popup.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/scrolling/scroll_position.h"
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
  // Every member has an initialiser, so designated initialisers may leave any of them out.
  QString label{};
  std::optional<QString> value{};     // after the label, on the same line
  std::optional<QString> subtitle{};  // under the label, at most two lines
  std::optional<ov::Glyph> glyph{};
  // None disables the row unless it has children.
  std::function<void()> onTap{};
  bool destructive = false;
  // None: no check state; false or true: checkable, initially so.
  std::optional<bool> checked{};
  // Tapping flips the check mark and runs onTap while the menu stays open.
  bool toggles = false;
  std::optional<PopupMenuSection> section{};
  // A non-empty list opens a submenu of these in place of onTap.
  std::vector<PopupMenuItem> children{};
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
  // A text's width in `style` in this context, cached for the process.
  static double textWidth(tk::BuildContext& context, const QString& text, const tk::TextStyle& style);
  static size_t textWidthCacheSize();
};

// Takes a primary press that starts on a menu row and accepts itself at the release, so every
// pointer activation of a row goes through the menu (the rows' own press regions serve keys
// and accessibility).
class MenuRowPressRecognizer final : public tk::OneSequenceGestureRecognizer {
 public:
  std::function<bool(QPointF global)> start;
  std::function<void(QPointF global)> slide, end;
  std::function<void()> cancel;
  bool isPointerAllowed(const tk::PointerEvent& down) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override;
  void handleEvent(const tk::PointerEvent& event) override;
  void didStopTrackingLastPointer(int) override {}

 private:
  void finish();
  std::optional<int> _pointer;
  std::optional<QPointF> _up;
  bool _accepted = false;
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
  // The top card's visible rectangle in `box`'s coordinates while a submenu is open.
  std::optional<QRectF> topCardIn(const tk::RenderBox& box) const;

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
                         bool header, std::function<void()> action, double arrow, size_t level);
  // A long flat root menu builds its rows lazily at a fixed extent.
  bool isLazy() const;
  tk::WidgetRef buildLazyRoot(tk::BuildContext& context);
  double rowExtent(tk::BuildContext& context) const;
  // The root card's height cap: its first rows whole and half of the next, with the dividers and
  // section titles above each; unbounded when every row fits.
  double rootHeightCap(tk::BuildContext& context) const;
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
  bool startPress(QPointF global);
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
  tk::GlobalKeyRef _revealKey = tk::makeGlobalKey();
  bool _revealScheduled = false;
  tk::ScrollControllerRef _lazyScroll;
  std::map<int, std::pair<std::function<void()>, bool>> _rowActions;  // action, holdable
  std::vector<tk::GlobalKeyRef> _cardKeys;
  tk::GlobalKeyRef _stackKey = tk::makeGlobalKey();
  std::shared_ptr<CarriedPress> _press;
  std::shared_ptr<PopupSurface> _surface;
  std::shared_ptr<tk::ValueNotifier<bool>> _platter;
  tk::ListenerId _platterId = 0;
  ViewGuard _guard{this};
};

}  // namespace tavik
