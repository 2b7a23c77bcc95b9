/*
 * Changes one answer of the inherited scroll behaviour and feeds a scroll position from layout.
 * noMouseDragScroll wraps the behaviour found at its context, and the wrapper passes scrollbar and
 * overscroll building straight on to it. CodeViewport hands its position and controller to a
 * RenderCodeViewport, which measures during layout. That measuring and the hint both read the
 * CodeLayout owned through the controller, so extent and line number rest on the same rows.
 */
#include "app/tavik_ui/code_area/code_scroll.h"

#include <algorithm>
#include <typeinfo>

namespace tavik {

std::set<tk::PointerDeviceKind> NoMouseDragScrollBehavior::dragDevices(tk::BuildContext& context) const {
  std::set<tk::PointerDeviceKind> kinds = _ambient->dragDevices(context);
  kinds.erase(tk::PointerDeviceKind::mouse);
  return kinds;
}

tk::WidgetRef NoMouseDragScrollBehavior::buildScrollbar(tk::BuildContext& context, tk::WidgetRef child,
                                                        const tk::ScrollableDetails& details) const {
  return _ambient->buildScrollbar(context, std::move(child), details);
}

tk::WidgetRef NoMouseDragScrollBehavior::buildOverscrollIndicator(tk::BuildContext& context, tk::WidgetRef child,
                                                                  const tk::ScrollableDetails& details) const {
  return _ambient->buildOverscrollIndicator(context, std::move(child), details);
}

bool NoMouseDragScrollBehavior::shouldNotify(const tk::ScrollBehavior& old) const {
  const auto* o = dynamic_cast<const NoMouseDragScrollBehavior*>(&old);
  if (!o || !o->_ambient || !_ambient) return true;
  if (o->_ambient == _ambient) return false;
  const tk::ScrollBehavior& before = *o->_ambient;
  const tk::ScrollBehavior& now = *_ambient;
  // The type test comes first, so an ambient behaviour is only asked about another of its own
  // type.
  return typeid(before) != typeid(now) || now.shouldNotify(before);
}

tk::WidgetRef noMouseDragScroll(tk::BuildContext& context, tk::WidgetRef child) {
  return tk::make<tk::ScrollConfiguration>(std::make_shared<NoMouseDragScrollBehavior>(tk::ScrollConfiguration::of(context)),
                                           std::move(child));
}

std::unique_ptr<tk::RenderObject> CodeViewport::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<RenderCodeViewport>();
  r->position = position;
  r->controller = controller;
  return r;
}

void CodeViewport::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  auto& viewport = static_cast<RenderCodeViewport&>(r);
  // A rebuild that brings the same two pointers costs no layout.
  if (viewport.position != position || viewport.controller != controller) {
    viewport.position = position;
    viewport.controller = controller;
    viewport.markNeedsLayout();
  }
}

void RenderCodeViewport::performLayout() {
  tk::RenderProxyBox::performLayout();
  if (!position || !controller) return;
  const QSizeF s = size();
  CodeLayout& layout = controller->layout();
  // The width goes in before contentHeight() is read, because wrapping at that width decides the
  // height. Text 900 high in a view of 500 then scrolls by 400; text 300 high gives 0, not -200.
  layout.setViewWidth(s.width(), controller->softWrap);
  position->applyViewportDimension(s.height());
  position->applyContentDimensions(0, std::max(0.0, layout.contentHeight() - s.height()));
}

QString codeScrollHint(CodeAreaController& c) {
  const qsizetype count = c.document().lineCount();
  // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when its
  // bounds cross.
  const qsizetype line = std::clamp<qsizetype>(c.layout().lineAt(c.scrollTop) + 1, 1, std::max<qsizetype>(count, 1));
  return QStringLiteral("%1 / %2").arg(line).arg(count);
}

}  // namespace tavik
