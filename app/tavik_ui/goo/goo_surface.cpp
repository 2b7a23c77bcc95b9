/*
 * Draws the backgrounds of a surface's panes as one shape behind its child. Each RenderGooPane
 * finds its surface on attach, joins it and has it repaint on layout and press changes. On paint
 * the surface gathers the panes' rectangles and presses, orders them into rows, derives the blend
 * radii and gets the outline from gooOutline; then come shadows, fill or glass, and the child.
 * Panes are held by raw pointer, so each must leave before it dies.
 */
#include "app/tavik_ui/goo/goo_surface.h"

#include "app/tavik_ui/goo/goo_outline.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "toolkit/painting/picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tavik {

namespace {

// Centres must be closer than half the smaller height: for heights 40 and 20, less than 10 apart.
bool sameRow(const QRectF& a, const QRectF& b) {
  return std::abs(a.center().y() - b.center().y()) < std::min(a.height(), b.height()) / 2;
}

// Never notifies: whether a surface lies above does not change for a subtree.
class _GooScope final : public tk::InheritedWidget {
 public:
  using tk::InheritedWidget::InheritedWidget;
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
};

class _GooSurfaceBox final : public tk::SingleChildRenderObjectWidget {
 public:
  _GooSurfaceBox(const GooSurface& s) : tk::SingleChildRenderObjectWidget(s.child), glass(s.glass), fill(s.fill), shadows(s.shadows) {}
  std::optional<LiquidGlassStyle> glass;
  QColor fill;
  std::vector<tk::BoxShadow> shadows;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    return tk::createConfigured<RenderGooSurface>(*this, context);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderGooSurface&>(ro);
    r.setGlass(glass);
    r.setFill(fill);
    r.setShadows(shadows);
  }
};

}  // namespace

// Gaining or losing the glass flips alwaysNeedsCompositing, so the compositing bits need an update
// too; a changed style needs only a repaint.
void RenderGooSurface::setGlass(std::optional<LiquidGlassStyle> g) {
  if (g == _glass) return;
  const bool switched = g.has_value() != _glass.has_value();
  _glass = std::move(g);
  if (switched) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}
void RenderGooSurface::setFill(const QColor& c) {
  if (c == _fill) return;
  _fill = c;
  markNeedsPaint();
}
void RenderGooSurface::setShadows(const std::vector<tk::BoxShadow>& s) {
  if (s == _shadows) return;
  _shadows = s;
  markNeedsPaint();
}

// A pane is listed once however often it joins, since a second entry would be gathered as another
// member.
void RenderGooSurface::join(RenderGooPane* pane) {
  if (std::find(_panes.begin(), _panes.end(), pane) == _panes.end()) _panes.push_back(pane);
  markNeedsPaint();
}
void RenderGooSurface::leave(RenderGooPane* pane) {
  std::erase(_panes, pane);
  markNeedsPaint();
}

// Only records the position, which stays after the pointer lifts; the next paint may centre the
// glow on it.
void RenderGooSurface::handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry&) {
  if (event.type == tk::PointerEventType::down || event.type == tk::PointerEventType::move) _pointer = event.localPosition;
}

std::vector<GooMember> RenderGooSurface::rows(std::vector<GooMember> members) {
  // Negated comparisons also drop rectangles with NaN edges, which would upset the sorting below.
  std::erase_if(members, [](const GooMember& m) { return !(m.rect.left() < m.rect.right()) || !(m.rect.top() < m.rect.bottom()); });
  std::stable_sort(members.begin(), members.end(), [](const GooMember& a, const GooMember& b) { return a.rect.center().y() < b.rect.center().y(); });
  std::vector<std::vector<GooMember>> grouped;
  for (const GooMember& m : members) {
    // Compares with the row's first member, so a row cannot creep downwards: with heights of 20
    // and centres at 0, 8 and 16, the third starts a new row.
    if (!grouped.empty() && sameRow(grouped.back().front().rect, m.rect)) grouped.back().push_back(m);
    else grouped.push_back({m});
  }
  std::vector<GooMember> out;
  for (auto& row : grouped) {
    std::stable_sort(row.begin(), row.end(), [](const GooMember& a, const GooMember& b) { return a.rect.center().x() < b.rect.center().x(); });
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<GooMember> RenderGooSurface::gather() {
  std::vector<GooMember> members;
  for (RenderGooPane* p : _panes) {
    if (!p->attached() || !p->hasSize() || p->size().width() <= 0 || p->size().height() <= 0) continue;
    double lift = 0;
    // The walk ends at the nearest press transform below the surface; without one the lift stays
    // 0.
    for (const tk::RenderObject* a = p->parent(); a && a != this; a = a->parent())
      if (const auto* press = dynamic_cast<const _RenderPressTransform*>(a)) {
        lift = press->press();
        break;
      }
    members.push_back({lift, p->getTransformTo(this).mapRect(ElasticPress::paintBoundsOf(*p))});
  }
  return rows(std::move(members));
}

void RenderGooSurface::paintShadows(tk::Canvas& canvas, const QPainterPath& outline, const QRectF& bounds,
                                    const std::vector<tk::BoxShadow>& shadows) {
  if (shadows.empty()) return;
  double extent = 0;
  for (const auto& s : shadows) extent = std::max(extent, std::hypot(s.offset.x(), s.offset.y()) + 2 * s.blurRadius);
  canvas.save();
  // The outer rectangle and the outline under the odd-even rule clip to the area around the shape,
  // so shadows do not show through a translucent fill or glass. An offset of (0, 4) with a blur
  // radius of 10 widens the bounds by 24.
  QPainterPath around;
  around.addRect(bounds.adjusted(-extent, -extent, extent, extent));
  around.addPath(outline);
  around.setFillRule(Qt::OddEvenFill);
  canvas.clipPath(around, true);
  for (const auto& s : shadows) {
    tk::Paint p = tk::Paint::ofColor(s.color);
    p.maskBlurSigma = s.blurSigma();
    canvas.drawPath(outline.translated(s.offset), p);
  }
  canvas.restore();
}

void RenderGooSurface::paint(tk::PaintingContext& context, QPointF offset) {
  const std::vector<GooMember> members = gather();
  if (members.empty()) {
    _pane.clear();
    if (_child) context.paintChild(*_child, offset);
    return;
  }
  std::vector<QRectF> rects;
  std::vector<double> joins;
  QRectF bounds;
  for (size_t j = 0; j < members.size(); ++j) {
    rects.push_back(members[j].rect);
    bounds = j == 0 ? members[j].rect : bounds.united(members[j].rect);
    // The blend radius grows from 8 at rest to 16 when either neighbour is fully pressed; a lift
    // of 0.5 gives 12. Members of different rows get 0 and no neck.
    if (j > 0)
      joins.push_back(sameRow(members[j - 1].rect, members[j].rect) ? 8 + 8 * std::max(members[j - 1].lift, members[j].lift) : 0);
  }
  // The cached outline leaves out the paint offset, so moving the surface reuses it.
  if (rects != _rects || joins != _joins) {
    _outline = gooOutline(rects, joins);
    _rects = rects;
    _joins = joins;
    ++_outlineBuilds;
  }
  const QPainterPath shifted = _outline.translated(offset);
  paintShadows(context.canvas(), shifted, bounds.translated(offset), _shadows);
  if (!_glass) {
    _pane.clear();
    context.canvas().drawPath(shifted, tk::Paint::ofColor(_fill));
  } else {
    // The most pressed member carries the glow; on a tie the earlier one in row order wins.
    const GooMember* top = &members.front();
    for (const GooMember& m : members)
      if (m.lift > top->lift) top = &m;
    const QPointF centre = _pointer && top->rect.contains(*_pointer) ? *_pointer : top->rect.center();
    LiquidGlassGoo goo;
    // The glass is painted at bounds, so path, members and glow centre are given relative to its
    // top left corner.
    goo.path = _outline.translated(-bounds.topLeft());
    for (const QRectF& r : rects) goo.members.push_back(r.translated(-bounds.topLeft()));
    goo.joins = joins;
    GlassPaneOptions o;
    o.glow = {centre - bounds.topLeft(), top->rect.height() / std::numbers::sqrt2, 0.16 * top->lift, 0};
    _pane.paint(context, bounds.translated(offset), goo, *_glass, o);
  }
  if (_child) context.paintChild(*_child, offset);
}

// Matters for a pane destroyed while attached; after detach both members are empty and nothing is
// left to do.
RenderGooPane::~RenderGooPane() {
  if (_stopFollowing) _stopFollowing();
  if (_surface) _surface->leave(this);
}

void RenderGooPane::attach(tk::PipelineOwner* owner) {
  tk::RenderProxyBox::attach(owner);
  for (tk::RenderObject* p = parent(); p; p = p->parent())
    if (auto* s = dynamic_cast<RenderGooSurface*>(p)) {
      _surface = s;
      s->join(this);
      // The callback holds a bare pointer to the surface, so it must be stopped before the pane
      // lets go of it.
      _stopFollowing = ElasticPress::followPresses(*this, [s] { s->markNeedsPaint(); });
      break;
    }
}

void RenderGooPane::detach() {
  // Emptied before the call, so the destructor cannot run it a second time.
  if (_stopFollowing) std::exchange(_stopFollowing, nullptr)();
  if (_surface) _surface->leave(this);
  _surface = nullptr;
  tk::RenderProxyBox::detach();
}

// The surface draws this pane's shape, so a new layout here must repaint it there.
void RenderGooPane::performLayout() {
  tk::RenderProxyBox::performLayout();
  if (_surface) _surface->markNeedsPaint();
}

tk::WidgetRef GooSurface::build(tk::BuildContext&) const {
  // The scope sits above the box so that of() finds it from everything inside.
  return tk::make<_GooScope>(tk::make<_GooSurfaceBox>(*this));
}

bool GooSurface::of(tk::BuildContext& context) { return context.dependOnInheritedWidgetOfExactType<_GooScope>() != nullptr; }

tk::WidgetRef GooSurface::buttonBackground(tk::BuildContext&, const tk::WidgetStates&, tk::WidgetRef child) {
  return tk::make<GooPane>(std::move(child));
}

}  // namespace tavik
