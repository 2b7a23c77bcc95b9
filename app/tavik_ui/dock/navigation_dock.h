#pragma once
#include "app/tavik_ui/dock/dock_layout.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/spring/spring.h"
#include "toolkit/gestures/velocity_tracker.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavik {

struct NavigationDockDestination {
  ov::Glyph glyph;
  QString label;
};

// The compact layout's bottom navigation: a floating pill bar, inset from the view's edges and
// centred, whose width is capped by the number of destinations. NavigationDock.insetOf is the
// space it covers at the bottom of the view.
class NavigationDock final : public tk::StatelessWidget {
 public:
  NavigationDock(std::vector<NavigationDockDestination> destinations, int selectedIndex, std::function<void(int)> onDestinationSelected,
                 tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), destinations(std::move(destinations)), selectedIndex(selectedIndex),
        onDestinationSelected(std::move(onDestinationSelected)) {}
  std::vector<NavigationDockDestination> destinations;
  int selectedIndex;
  std::function<void(int)> onDestinationSelected;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The bar's height: 52 plus 10 under the text scaler.
  static double heightOf(tk::BuildContext& context);
  // The larger of 21 and the view's bottom safe inset.
  static double _bottomMarginOf(tk::BuildContext& context);
  // The height the dock covers at the bottom of the view, without its 8-pixel top margin.
  static double insetOf(tk::BuildContext& context);
  // The widest bar for `count` destinations.
  static double widthCap(int count);
};

// The dock's bar: one item per destination and a lens on the selected one that follows a
// dragging finger, snaps to a slot on release, jiggles with its speed and leans toward a hovering
// mouse. The host keeps the selection: a choice is reported through onDestinationSelected.
class FloatingNavigationBar final : public tk::StatefulWidget {
 public:
  FloatingNavigationBar(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                        std::function<void(int)> onDestinationSelected, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), destinations(std::move(destinations)), selectedIndex(selectedIndex),
        onDestinationSelected(std::move(onDestinationSelected)) {}
  std::vector<NavigationDockDestination> destinations;
  int selectedIndex;
  std::function<void(int)> onDestinationSelected;
  std::unique_ptr<tk::StateBase> createState() const override;

  int lastIndex() const { return destinations.empty() ? 0 : int(destinations.size()) - 1; }
  int clampedSelection() const { return std::clamp(selectedIndex, 0, lastIndex()); }

  static const tk::SpringDescription& followSpring();
  static const tk::SpringDescription& travelSpring();
  static const tk::SpringDescription& liftSpring();
  static const tk::SpringDescription& jellySpring();
  static const tk::SpringDescription& hoverSpring();
  static const tk::SpringDescription& fadeSpring();
  static const tk::SpringDescription& glowInSpring();
  static const tk::SpringDescription& glowOutSpring();
};

class _FloatingNavigationBarState final : public tk::State<FloatingNavigationBar> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // For tests and benchmarks.
  const _DockLayout& layout() const { return _layout; }
  double lensValue() const { return _lens->value(); }
  double lensGoal() const { return _goal(*_lens); }
  double liftValue() const { return _lift->value(); }
  double jellyValue() const { return _jelly->value(); }
  double swellValue() const { return _swell->value(); }
  double stretchValue() const { return _stretch->value(); }
  double hoverValue() const { return _hover->value(); }
  double hoverShowValue() const { return _hoverShow->value(); }
  double parallaxValue(int i) const { return _parallax[size_t(i)]->value(); }
  const LiquidGlassGlow& glowSpot() const { return _glowSpot; }
  std::optional<int> pressedIndex() const { return _pressedIndex; }
  bool dragging() const { return _dragging; }
  // Selection clicks played (the platform has no haptic here; they are counted).
  int selectionClicks() const { return _selectionClicks; }

 private:
  static double _goal(const _Spring& s) { return s.isMoving() ? s.target() : s.value(); }
  void _springIfNew(_Spring& s, const tk::SpringDescription& d, double target);
  std::shared_ptr<_Spring> _make(double value, double rest = 0.001);
  void _syncParallax();
  std::vector<double> _measureLabels(tk::BuildContext& context, const tk::TextStyle& style);

  double _positionAt(QPointF p) const;
  int _indexAt(double s) const;
  double _leanAt(double s) const;
  double _lensRest() const;
  void _selectionClick() { ++_selectionClicks; }

  void _handlePointerDown(const tk::PointerEvent& e);
  void _handlePointerMove(const tk::PointerEvent& e);
  void _handlePointerEnd(const tk::PointerEvent& e);
  void _press(QPointF position);
  void _slide(QPointF position);
  void _fling(double velocity);
  void _release(bool commit);
  void _dropLift();
  void _noteLift();
  void _wobble();
  void _shine();
  void _settleSwell(const tk::SpringDescription& d);
  void _handleHover(const tk::PointerEvent& e);
  void _handleExit(const tk::PointerEvent& e);
  void _showHover();
  void _leanLens();
  void _setLean(std::optional<double> lean);
  void _leanContent();

  // Shared so the item tints can tell a dropped spring; only this state owns them.
  std::shared_ptr<_Spring> _lens, _lift, _jelly, _swell, _stretch, _hover, _hoverShow, _glow, _glowSpread;
  std::vector<std::shared_ptr<_Spring>> _parallax;
  std::shared_ptr<tk::Listenable> _barMotion, _motion, _hoverMotion;
  std::shared_ptr<tk::ChangeNotifier> _glowChanged = std::make_shared<tk::ChangeNotifier>();
  LiquidGlassGlow _glowSpot{QPointF(0, 0), 1, 0, 0};
  QPointF _pointerAt;
  std::optional<double> _lean;
  std::optional<int> _pointer;
  std::optional<int> _pressedIndex;
  double _pressX = 0;
  bool _dragging = false, _dropPending = false;
  std::optional<tk::VelocityTracker> _tracker;
  std::optional<QPointF> _hoverAt;
  bool _lifted = false;
  bool _rtl = false;
  QSizeF _barSize;
  _DockLayout _layout = _DockLayout::even(0, 0, 0);
  struct LabelKey {
    bool rtl;
    QStringList labels;
    QString locale;
    double scale;
    double size;
    bool operator==(const LabelKey&) const = default;
  };
  std::optional<LabelKey> _labelKey;
  std::vector<QSizeF> _labelSizes;
  int _selectionClicks = 0;
};

// Hits its child inside its box and, up to 8 logical pixels outside it, at the nearest point of
// its horizontal spine, so a press just off the bar still reaches it.
class _RenderHitSlop final : public tk::RenderProxyBox {
 public:
  QString debugName() const override { return QStringLiteral("_RenderHitSlop"); }
  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;
  static constexpr double kSlop = 8;
};

class _HitSlop final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit _HitSlop(tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override { return std::make_unique<_RenderHitSlop>(); }
};

}  // namespace tavik
