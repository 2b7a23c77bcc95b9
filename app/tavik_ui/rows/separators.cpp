/*
 * Draws the hairline under a list row and hides it next to highlighted rows. Each separator
 * recomputes its highlight when its widget states or the keyboard-focus flag change, then repaints
 * itself and the row before it, whose line borders it from above. At paint time it also asks the
 * row after it, found by walking the render tree. A marker around the title registers with its
 * nearest enclosing separator on attach and tells it where the line begins. A standalone divider
 * shares the line colour.
 */
#include "app/tavik_ui/rows/separators.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/sliver.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"

#include <cmath>

namespace tavik {

namespace {

tk::ValueNotifier<bool>& movedByKey() { return tk::FocusManager::instance().focusMovedByKey(); }

// The next or previous child of `node`'s parent, when the parent keeps its children in order.
tk::RenderObject* siblingOf(const tk::RenderObject& node, bool forward) {
  // A sliver list is looked up by index, so a neighbour that is not currently among its children
  // gives null, just like the end of the list.
  const tk::RenderObject* parent = node.parent();
  if (auto* container = dynamic_cast<const tk::RenderBoxContainer*>(parent)) {
    const auto& kids = container->children();
    auto it = std::find(kids.begin(), kids.end(), &node);
    if (it == kids.end()) return nullptr;
    if (forward) return it + 1 == kids.end() ? nullptr : *(it + 1);
    return it == kids.begin() ? nullptr : *(it - 1);
  }
  if (auto* list = dynamic_cast<const tk::RenderSliverList*>(parent)) {
    const int index = node.parentDataAs<tk::SliverMultiBoxAdaptorParentData>()->index;
    const auto& kids = list->children();
    auto it = kids.find(forward ? index + 1 : index - 1);
    return it == kids.end() ? nullptr : it->second;
  }
  return nullptr;
}

// Tells whether the parent is a kind siblingOf() understands, not whether a sibling exists: an
// only child passes too.
bool hasSiblings(const tk::RenderObject& node) {
  return dynamic_cast<const tk::RenderBoxContainer*>(node.parent()) ||
         dynamic_cast<const tk::RenderSliverList*>(node.parent());
}

}  // namespace

RenderListRowSeparator::RenderListRowSeparator() { _highlighted = resolveHighlight(); }

double RenderListRowSeparator::thicknessFor(double dpr) {
  // Ratio 1 gives 1 device pixel, ratio 2 rounds 1.5 up to 2, and ratio 3 rounds 2.25 down to 2,
  // which is about 0.67 logical pixels.
  const double devicePixels = std::max(1.0, std::round(0.75 * dpr));
  return devicePixels / dpr;
}

void RenderListRowSeparator::setSeparated(bool v) {
  if (v == _separated) return;
  _separated = v;
  markNeedsPaint();
}
void RenderListRowSeparator::setEmphasized(bool v) {
  if (v == _emphasized) return;
  _emphasized = v;
  updateHighlight();
}
void RenderListRowSeparator::setStates(tk::WidgetStatesController* v) {
  if (v == _states) return;
  // Dropping the old subscription first keeps the previous controller from calling back. The
  // controller is held as a plain pointer, so it has to outlive its use here. While detached
  // nothing is subscribed; attach() does that.
  _statesListener.reset();
  _states = v;
  if (attached()) listenToStates();
  updateHighlight();
}
void RenderListRowSeparator::setEndIndent(double v) {
  if (v == _endIndent) return;
  _endIndent = v;
  markNeedsPaint();
}
void RenderListRowSeparator::setColor(const QColor& v) {
  if (v == _color) return;
  _color = v;
  markNeedsPaint();
}
void RenderListRowSeparator::setTextDirection(tk::TextDirection v) {
  if (v == _direction) return;
  _direction = v;
  markNeedsPaint();
}
void RenderListRowSeparator::setDevicePixelRatio(double v) {
  if (v == _dpr) return;
  _dpr = v;
  markNeedsPaint();
}

// Emphasis and press win outright; focus is consulted last because it depends on how it was
// reached.
bool RenderListRowSeparator::resolveHighlight() const {
  if (_emphasized) return true;
  if (!_states) return false;
  if (_states->contains(tk::WidgetState::pressed)) return true;
  // A focus ring only shows after keyboard navigation; so does the gap it leaves in the lines.
  if (_states->contains(tk::WidgetState::focused)) return movedByKey().value();
  return false;
}

void RenderListRowSeparator::updateHighlight() {
  const bool h = resolveHighlight();
  if (h == _highlighted) return;
  _highlighted = h;
  markNeedsPaint();
  // The previous row's line is the upper border of this one, and its paint reads this row's
  // highlight, so it has to repaint as well.
  markNeighbourNeedsPaint(false);
}

void RenderListRowSeparator::markNeighbourNeedsPaint(bool forward) {
  if (auto* n = neighbour(forward); n && n->attached()) n->markNeedsPaint();
}

// Climbs to the first ancestor whose parent keeps siblings, steps to the adjacent sibling, then
// descends through single children until it meets a separator. Both walks are bounded. A wrapper
// with several children between list and separator ends the descent with null, and the two rows
// then stop reacting to each other.
RenderListRowSeparator* RenderListRowSeparator::neighbour(bool forward) const {
  const tk::RenderObject* node = this;
  int steps = 0;
  while (node && !hasSiblings(*node)) {
    if (++steps > 32) return nullptr;
    node = node->parent();
  }
  if (!node) return nullptr;
  tk::RenderObject* down = siblingOf(*node, forward);
  for (int examined = 0; down && examined < 33; ++examined) {
    if (auto* s = dynamic_cast<RenderListRowSeparator*>(down)) return s;
    tk::RenderObject* only = nullptr;
    int count = 0;
    down->visitChildren([&](tk::RenderObject& c) {
      ++count;
      only = &c;
    });
    down = count == 1 ? only : nullptr;
  }
  return nullptr;
}

void RenderListRowSeparator::listenToStates() {
  _statesListener = _states ? _states->listen([this] { updateHighlight(); }) : tk::ListenerHandle();
}

void RenderListRowSeparator::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  listenToStates();
  _keysListener = movedByKey().listen([this] { updateHighlight(); });
  // Assigned directly, without marking the previous row; performLayout() does that for a row that
  // starts out highlighted.
  _highlighted = resolveHighlight();
}

// Both subscriptions end before the base class detaches, so no callback reaches a row outside the
// tree.
void RenderListRowSeparator::detach() {
  _statesListener.reset();
  _keysListener.reset();
  RenderProxyBox::detach();
}

void RenderListRowSeparator::performLayout() {
  RenderProxyBox::performLayout();
  if (_highlighted) markNeighbourNeedsPaint(false);
}

void RenderListRowSeparator::paint(tk::PaintingContext& context, QPointF offset) {
  RenderProxyBox::paint(context, offset);
  // Cleared before the early returns, so lastLine() is empty whenever no line is drawn.
  _lastLine = {};
  if (!_separated || _highlighted) return;
  if (auto* next = neighbour(true); next && next->highlighted()) return;
  const double w = size().width(), h = size().height();
  std::optional<QRectF> start;
  // Without a laid-out marker the line starts at the row's own edge.
  if (_start && _start->hasSize()) {
    const QPointF o = _start->localToGlobal(QPointF(), this);
    start = QRectF(o, _start->size());
  }
  const bool rtl = _direction == tk::TextDirection::rtl;
  // With width 300, a title spanning 56 to 260 and an end indent of 16, the line runs from 56 to
  // 284, or from 16 to 260 in right-to-left text.
  const double left = rtl ? _endIndent : (start ? start->left() : 0);
  const double right = rtl ? (start ? start->right() : w) : w - _endIndent;
  // Lift the line by the fraction its bottom edge lies below a device-pixel boundary.
  double overhang = 0;
  // At ratio 2 a bottom edge at 100.3 is device pixel 200.6, so the line moves up 0.6 device
  // pixels, or 0.3 logical. The 0.001 tolerance keeps a value like 199.9995 from being lifted by
  // almost a whole pixel.
  const double y = localToGlobal(QPointF(0, h)).y() * _dpr;
  if (std::isfinite(y)) overhang = y - std::floor(y + 0.001);
  const double t = thicknessFor(_dpr);
  const double bottom = h - overhang / _dpr;
  _lastLine = QRectF(QPointF(left, bottom - t), QPointF(right, bottom));
  tk::Paint paint;
  paint.color = _color;
  context.canvas().drawRect(_lastLine.translated(offset), paint);
}

RenderListRowSeparatorStart::~RenderListRowSeparatorStart() = default;

// The nearest separator above wins, so a row nested in another row marks its own line.
void RenderListRowSeparatorStart::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  for (tk::RenderObject* p = parent(); p; p = p->parent())
    if (auto* s = dynamic_cast<RenderListRowSeparator*>(p)) {
      _separator = s;
      s->_start = this;
      break;
    }
}

void RenderListRowSeparatorStart::detach() {
  // Another marker may have registered since, and its registration must survive this one leaving.
  if (_separator && _separator->_start == this) _separator->_start = nullptr;
  _separator = nullptr;
  RenderProxyBox::detach();
}

void ListRowSeparator::updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderListRowSeparator&>(ro);
  r.setSeparated(separated);
  r.setEmphasized(emphasized);
  r.setStates(states);
  r.setEndIndent(endIndent);
  r.setColor(Divider::colorOf(context));
  r.setTextDirection(tk::Directionality::of(context));
  r.setDevicePixelRatio(tk::MediaQuery::devicePixelRatioOf(context));
  // The line's position may have moved with the rows around it.
  if (separated) r.markNeedsPaint();
}

QColor Divider::colorOf(tk::BuildContext& context) {
  QColor c = BuildContextExtension::colorScheme(context).onSurface;
  c.setAlphaF(0.14f);
  return c;
}

tk::BorderSide Divider::createBorderSide(tk::BuildContext& context) { return tk::BorderSide{colorOf(context), 0, -1}; }

// The inner box asks for infinite width so that the line stretches as far as the parent allows,
// while Center keeps it one logical pixel high in a taller box.
tk::WidgetRef Divider::build(tk::BuildContext& context) const {
  return tk::make<tk::SizedBox>(std::nullopt, height,
                                tk::make<tk::Center>(tk::make<tk::SizedBox>(tk::kInfinity, 1.0, tk::ColoredBox(colorOf(context)))));
}

}  // namespace tavik
