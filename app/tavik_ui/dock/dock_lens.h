#pragma once
#include "app/tavik_ui/dock/dock_layout.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/spring/spring.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QColor>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tavik {

struct NavigationDockDestination;

// Which part of an item a row paints: plain outside the lens, tinted inside, or both.
enum class _LensPart { both, outside, inside };

// The dock bar's two shadows; dark mode triples their alpha.
std::vector<tk::BoxShadow> dockShadows(const ColorScheme& scheme);
// The glass lens's shadow, growing with its lift.
std::vector<tk::BoxShadow> _lensShadows(const ColorScheme& scheme, double lift);
// The solid lens's colour at `lift` (0 resting .. 1 lifted).
QColor _lensColor(const ColorScheme& scheme, bool glass, double lift);

// Paints an item's content plainly outside the lens and, inside it, magnified by the lift and
// tinted in one colour; the content shifts by the item's parallax. Repaints without layout as
// the springs move.
class _RenderLensTint final : public tk::RenderProxyBox {
 public:
  ~_RenderLensTint() override;
  QString debugName() const override { return QStringLiteral("_RenderLensTint"); }
  void setPart(_LensPart p);
  void setIndex(int i);
  void setTextDirection(tk::TextDirection d);
  void setSlots(const _DockLayout& l);
  void setColor(const QColor& c);
  using SpringRef = std::weak_ptr<_Spring>;
  void setSprings(SpringRef lens, SpringRef jelly, SpringRef lift, SpringRef parallax);

  // The tint is a colour-filter layer, which a clip drawn on the canvas could not hold.
  bool alwaysNeedsCompositing() const override { return true; }
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const override;
  bool hitTest(tk::BoxHitTestResult& result, QPointF position) override;

  // The content transform at magnification `s`, about the box centre, then the parallax shift.
  QTransform motion(double s) const;
  // The lens in this item's coordinates.
  QRectF lensBounds() const;
  // Whether the last paint drew the tinted inside part.
  bool paintedInside() const { return _paintedInside; }

 private:
  void _listen();
  void _unlisten();
  _LensPart _part = _LensPart::both;
  int _index = 0;
  tk::TextDirection _direction = tk::TextDirection::ltr;
  _DockLayout _slots;
  QColor _color;
  double _value(size_t i) const;
  // lens, jelly, lift, parallax; owned by the bar, which may drop a parallax spring first.
  std::array<SpringRef, 4> _springs{};
  std::array<tk::ListenerId, 4> _ids{};
  bool _listening = false;
  bool _paintedInside = false;
  tk::ContainerLayerRef _plain, _outsideClip, _lensClip, _filter, _magnified;
};

class _LensTint final : public tk::SingleChildRenderObjectWidget {
 public:
  _LensTint(tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)) {}
  _LensPart part = _LensPart::both;
  std::weak_ptr<_Spring> lens, jelly, lift, parallax;
  _DockLayout slots;
  int index = 0;
  QColor color;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// One destination of the bar: glyph over label in its cell, tinted under the lens; focusable and
// activated from the keyboard (pointer choices go through the bar).
class _FloatingBarItem final : public tk::StatefulWidget {
 public:
  _FloatingBarItem(const NavigationDockDestination& destination, bool selected, int index, _LensPart part);
  ov::Glyph glyph;
  QString label;
  bool selected;
  int index;
  _LensPart part;
  std::weak_ptr<_Spring> lens, jelly, lift, parallax;
  _DockLayout slots;
  tk::TextStyle labelStyle;
  double labelHeight = 12;
  bool overflows = false;
  std::function<void()> onTap;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _FloatingBarItemState final : public tk::State<_FloatingBarItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool focused() const { return _focused; }

 private:
  bool _focused = false;
};

// The solid lens: a pill at `rect`.
// Rectangles are measured from the start edge of an inner area `width` wide.
tk::WidgetRef _Lens(tk::BuildContext& context, QRectF rect, double width, double lift, bool glass);
// The glass lens, only while lifted.
tk::WidgetRef _GlassLens(tk::BuildContext& context, QRectF rect, double width, double lift);
// The hover highlight: a faint pill from `start` over `width`, the full height.
tk::WidgetRef _HoverHighlight(tk::BuildContext& context, QSizeF inner, double start, double width, double show);
// The bar's surface: a glass pane with the glow spot, or the pill's shadows.
tk::WidgetRef _DockSurface(tk::BuildContext& context, bool glass, const LiquidGlassStyle& style, const LiquidGlassGlow& glow,
                           tk::WidgetRef child);
// The magnified inside copy shown while the glass lens is lifted: `child` clipped to the lens.
tk::WidgetRef _LensContent(tk::BuildContext& context, QRectF rect, double lift, bool ultra, double innerWidth, tk::WidgetRef child);

}  // namespace tavik
