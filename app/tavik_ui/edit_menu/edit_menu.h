#pragma once
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <QRectF>

namespace tavik {

// The entries of an open edit menu. Each replacement is a new menu and always notifies, even
// with equal labels (the menu folds back to its bar).
class EditMenuItems final : public tk::ChangeNotifier {
 public:
  explicit EditMenuItems(std::vector<PopupMenuItem> items = {}) : _items(std::move(items)) {}
  const std::vector<PopupMenuItem>& value() const { return _items; }
  void setValue(std::vector<PopupMenuItem> items) {
    _items = std::move(items);
    notifyListeners();
  }

 private:
  std::vector<PopupMenuItem> _items;
};

// Where the edit menu stands, in the route's coordinates: the bar beside the selection, the card
// it unfolds into and the area glass captures behind both.
struct EditMenuPlacement {
  int fitting = 0;  // leading cells the bar shows
  bool allFit = false;
  bool below = false;  // the bar lies below the selection
  QRectF bar, card, glass;
  bool operator==(const EditMenuPlacement&) const = default;
};

namespace EditMenuMetrics {
constexpr double kScreenMargin = 16, kGap = 15, kBarHeight = 44, kBarPadding = 4, kCellPadding = 2, kCellPressHeight = 32;
constexpr double kCellExtra = 32, kMoreSize = 36, kMoreGlyph = 18, kDividerHeight = 18;
constexpr double kCardItemHeight = 42, kCardPadding = 8, kCardMaxWidth = 250, kCardItemPadding = 12;
constexpr double kGlyphSize = 20, kGlyphGap = 12, kBarRadius = 22, kCardRadius = 24, kStartScale = 0.2, kGlassMargin = 4;
}  // namespace EditMenuMetrics

// The leading cells that fit in `available` beside the "more" button (at least one), or all of
// them when the whole row fits without it.
int editMenuFittingCells(const std::vector<double>& widths, double available);

// Places the bar on the side of the selection that faces the middle of the bounds (the offered
// size less the safe-area top and the larger of the bottom padding and the keyboard), keeping
// that side when neither fits, and the card from the bar's top, moved up only to stay inside.
EditMenuPlacement placeEditMenu(const std::vector<double>& cellWidths, QSizeF offered, double safeTop, double safeBottom,
                                double keyboard, QRectF anchor);

// The touch edit menu: a bar of text cells beside the selection that unfolds into a card with
// glyphs when the cells do not all fit; glass when the glass effect is on, else a raised surface.
// It takes no focus and closes on a press, pan, zoom or scroll outside its pane.
class EditMenuRoute final : public tk::PopupRoute {
 public:
  EditMenuRoute(std::shared_ptr<EditMenuItems> items, std::shared_ptr<tk::ValueNotifier<QRectF>> anchorRect, bool elevated);

  std::shared_ptr<EditMenuItems> items;
  std::shared_ptr<tk::ValueNotifier<QRectF>> anchorRect;  // the selection, in the navigator's coordinates
  bool elevated;

  static constexpr tk::Duration kOpening = std::chrono::milliseconds(405);
  static constexpr tk::Duration kClosing = std::chrono::milliseconds(150);
  static constexpr tk::Duration kUnfold = std::chrono::milliseconds(450);
  // The two constant glass styles of the pane.
  static LiquidGlassStyle glassStyle(bool dark);

  // Pops the route when it is the navigator's current one.
  void _dismiss();
  std::vector<tk::OverlayEntryRef> createOverlayEntries() override;
  tk::WidgetRef buildPage(tk::BuildContext& context, tk::AnimationRef<double> animation,
                          tk::AnimationRef<double> secondaryAnimation) override;
};

class _EditMenu final : public tk::StatefulWidget {
 public:
  _EditMenu(EditMenuRoute* route, tk::AnimationRef<double> animation) : route(route), animation(std::move(animation)) {}
  EditMenuRoute* route;
  tk::AnimationRef<double> animation;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _EditMenuState final : public tk::State<_EditMenu> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  double unfolded() const { return _unfolded->value(); }
  double opened() const { return _opened->value(); }
  // The placement of the last layout, and the pane's rectangle of the last frame (unscaled).
  const EditMenuPlacement& placement() const { return _placement; }
  QRectF paneRect() const;
  // Each label's cell width: its one-line width in the subheadline style, rounded up, plus 32.
  static std::vector<double> _cellWidths(tk::BuildContext& context, const std::vector<PopupMenuItem>& items);

 private:
  void _foldOnNewItems() { _unfold->setValue(0); }
  tk::WidgetRef _buildMenu(tk::BuildContext& context, const tk::BoxConstraints& constraints);
  tk::WidgetRef _buildFrame(tk::BuildContext& context);
  tk::WidgetRef _buildBar(tk::BuildContext& context);
  tk::WidgetRef _buildCard(tk::BuildContext& context);

  std::shared_ptr<EditMenuItems> _items;
  std::shared_ptr<tk::ValueNotifier<QRectF>> _anchorRect;
  std::shared_ptr<tk::AnimationController> _unfold;
  tk::AnimationRef<double> _unfolded, _opened;
  std::shared_ptr<tk::Listenable> _menuChanged, _frameChanged;
  tk::ListenerId _itemsListener = 0;
  EditMenuPlacement _placement;
};

}  // namespace tavik
