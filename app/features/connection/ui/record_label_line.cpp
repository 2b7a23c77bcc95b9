#include "app/features/connection/ui/record_label_line.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace ov {

void _RenderLabelLine::setLeadsWithText(bool leads) {
  if (leads == _leadsWithText) return;
  _leadsWithText = leads;
  markNeedsLayout();
}

void _RenderLabelLine::setTextDirection(tk::TextDirection direction) {
  if (direction == _direction) return;
  _direction = direction;
  markNeedsLayout();
}

void _RenderLabelLine::setupParentData(tk::RenderObject& child) {
  if (!dynamic_cast<_LineParentData*>(child.parentData())) child.emplaceParentData<_LineParentData>();
}

void _RenderLabelLine::visitChildren(const std::function<void(tk::RenderObject&)>& visitor) const {
  for (tk::RenderBox* c : _children)
    if (isShown(*c)) visitor(*c);
}

// One pass: labels first (they have the first claim on the width), then the text in what is left.
_RenderLabelLine::Measure _RenderLabelLine::measure(const tk::BoxConstraints& c, bool dry) {
  const double W = c.maxWidth, H = c.maxHeight;
  auto sizeOf = [&](tk::RenderBox& child, double maxWidth) {
    const tk::BoxConstraints given(0, maxWidth, 0, H);
    if (dry) return child.getDryLayout(given);
    child.layoutBox(given, true);
    return child.size();
  };
  Measure m;
  const size_t first = _leadsWithText ? 1 : 0;
  double used = 0;
  for (size_t i = first; i < _children.size(); ++i) {
    tk::RenderBox& label = *_children[i];
    const bool last = i + 1 == _children.size();
    const double remaining = W - used;
    const QSizeF size = sizeOf(label, last ? std::max(0.0, remaining) : tk::kInfinity);
    m.height = std::max(m.height, size.height());
    if (last)
      m.lastShown = remaining >= 2 * size.height() || remaining >= label.getMaxIntrinsicWidth(tk::kInfinity);
    if (!last || m.lastShown) used += size.width() + kGap;
  }
  const double remaining = W - used;
  m.width = std::max(0.0, used - kGap);
  if (_leadsWithText && !_children.empty()) {
    tk::RenderBox& text = *_children.front();
    const QSizeF size = sizeOf(text, std::max(0.0, remaining));
    m.height = std::max(m.height, size.height());
    m.textShown = remaining >= 2 * size.height() || remaining >= text.getMaxIntrinsicWidth(tk::kInfinity);
    if (m.textShown) m.width = size.width() + used;
  }
  return m;
}

QSizeF _RenderLabelLine::computeDryLayout(const tk::BoxConstraints& c) {
  const Measure m = measure(c, true);
  return c.constrain({m.width, m.height});
}

void _RenderLabelLine::performLayout() {
  const tk::BoxConstraints& c = boxConstraints();
  const Measure m = measure(c, false);
  const QSizeF line = c.constrain({m.width, m.height});
  setSize(line);
  _clipped = line.width() < m.width;
  bool flagsChanged = false;
  double position = 0;
  for (size_t i = 0; i < _children.size(); ++i) {
    tk::RenderBox& child = *_children[i];
    auto* data = child.parentDataAs<_LineParentData>();
    const bool shown = (i == 0 && _leadsWithText) ? m.textShown : (i + 1 == _children.size() ? m.lastShown : true);
    flagsChanged |= data->shown != shown;
    data->shown = shown;
    const QSizeF size = child.size();
    const double x = _direction == tk::TextDirection::rtl ? line.width() - position - size.width() : position;
    data->offset = QPointF(x, (line.height() - size.height()) / 2);
    if (shown) position += size.width() + kGap;
  }
  if (flagsChanged) markNeedsSemanticsUpdate();
}

double _RenderLabelLine::computeMaxIntrinsicWidth(double height) {
  double sum = 0;
  for (tk::RenderBox* c : _children) sum += c->getMaxIntrinsicWidth(height);
  if (_children.size() > 1) sum += kGap * double(_children.size() - 1);
  return std::max(0.0, sum);
}

double _RenderLabelLine::computeMinIntrinsicHeight(double width) {
  double h = 0;
  for (tk::RenderBox* c : _children) h = std::max(h, c->getMinIntrinsicHeight(width));
  return h;
}

double _RenderLabelLine::computeMaxIntrinsicHeight(double width) {
  double h = 0;
  for (tk::RenderBox* c : _children) h = std::max(h, c->getMaxIntrinsicHeight(width));
  return h;
}

std::optional<double> _RenderLabelLine::computeDistanceToActualBaseline() {
  for (tk::RenderBox* c : _children) {
    if (!isShown(*c)) continue;
    const std::optional<double> baseline = c->getDistanceToBaseline(true);
    if (!baseline) return std::nullopt;
    return *baseline + c->parentDataAs<_LineParentData>()->offset.y();
  }
  return std::nullopt;
}

bool _RenderLabelLine::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
    tk::RenderBox* c = *it;
    if (!isShown(*c)) continue;
    const QPointF o = c->parentDataAs<_LineParentData>()->offset;
    if (result.addWithPaintOffset(o, position, [c](tk::BoxHitTestResult& r, QPointF p) { return c->hitTest(r, p); }))
      return true;
  }
  return false;
}

void _RenderLabelLine::paint(tk::PaintingContext& context, QPointF offset) {
  auto paintShown = [this](tk::PaintingContext& into, QPointF at) {
    for (tk::RenderBox* c : _children)
      if (isShown(*c)) into.paintChild(*c, at + c->parentDataAs<_LineParentData>()->offset);
  };
  if (!_clipped) {
    _clipLayer = nullptr;
    paintShown(context, offset);
    return;
  }
  _clipLayer = context.pushClipRect(needsCompositing(), offset, QRectF(QPointF(), size()), paintShown,
                                    tk::Clip::hardEdge, _clipLayer);
}

std::unique_ptr<tk::RenderObject> _LabelLine::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderLabelLine>(*this, context);
}

void _LabelLine::updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const {
  auto& line = static_cast<_RenderLabelLine&>(r);
  line.setLeadsWithText(leadsWithText);
  line.setTextDirection(tk::Directionality::maybeOf(context).value_or(tk::TextDirection::ltr));
}

tk::WidgetRef RecordLabelLine::build(tk::BuildContext&) const {
  std::vector<tk::WidgetRef> children;
  children.reserve(labels.size() + 1);
  const bool leads = !text.isEmpty();
  if (leads) {
    auto line = tk::make<tk::Text>(text);
    line->maxLines = 1;
    line->softWrap = false;
    line->overflow = tk::TextOverflow::ellipsis;
    children.push_back(line);
  }
  children.insert(children.end(), labels.begin(), labels.end());
  tk::WidgetRef row = tk::make<_LabelLine>(leads, std::move(children));
  if (!spaced || labels.empty()) return row;
  return tk::make<tk::Padding>(tk::EdgeInsets::only(0, 4), row);
}

}  // namespace ov
