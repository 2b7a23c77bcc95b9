/*
 * Lays out and paints a column of one-line texts with one painter per line. The widget resolves
 * its lines to styled spans and pushes them, with direction and scale, into the render object,
 * whose setters skip the layout mark when nothing changed. Sizes, intrinsics and baselines go
 * through measure(), which lays out the shared painters in place. The painters therefore hold the
 * width of whichever query ran last, so code that reads their metrics has to measure first.
 */
#include "app/common/ui/plain_text_lines.h"

#include "toolkit/rendering/object.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace ov {

RenderPlainTextLines::RenderPlainTextLines(std::vector<tk::TextSpan> lines, tk::TextDirection direction, tk::TextScaler scaler)
    : _direction(direction), _scaler(scaler) {
  for (tk::TextSpan& span : lines) _painters.push_back(makePainter(std::move(span)));
}

RenderPlainTextLines::~RenderPlainTextLines() = default;

// Reads _direction and _scaler, so both must be set before the first call; the constructor's
// initializer list sees to that. With one line at most, a text wider than the layout width ends in
// an ellipsis instead of wrapping.
std::unique_ptr<tk::RichTextPainter> RenderPlainTextLines::makePainter(tk::TextSpan span) const {
  auto painter = std::make_unique<tk::RichTextPainter>();
  painter->setText(std::move(span));
  painter->setTextAlign(tk::TextAlign::start);
  painter->setTextDirection(_direction);
  painter->setMaxLines(1);
  painter->setEllipsis(QStringLiteral("\u2026"));
  painter->setTextScale(_scaler.factor);
  return painter;
}

void RenderPlainTextLines::setLines(std::vector<tk::TextSpan> lines) {
  if (lines.size() != _painters.size()) {
    _painters.clear();
    for (tk::TextSpan& span : lines) _painters.push_back(makePainter(std::move(span)));
  } else {
    bool changed = false;
    // Lines pair with painters by index, so putting a new line first and dropping the last one
    // changes the text of most painters even though the count stays equal.
    for (size_t i = 0; i < lines.size(); ++i)
      if (!(_painters[i]->text() == lines[i])) changed |= _painters[i]->setText(std::move(lines[i]));
    if (!changed) return;
  }
  markNeedsLayout();
  // The semantics label is built from the texts alone, which is why the other setters mark only
  // layout.
  markNeedsSemanticsUpdate();
}

void RenderPlainTextLines::setSpacing(double spacing) {
  if (spacing == _spacing) return;
  _spacing = spacing;
  markNeedsLayout();
}

void RenderPlainTextLines::setTextDirection(tk::TextDirection direction) {
  if (direction == _direction) return;
  _direction = direction;
  // Existing painters hold their own copy of the direction; ones made later take it from
  // _direction.
  for (auto& p : _painters) p->setTextDirection(direction);
  markNeedsLayout();
}

void RenderPlainTextLines::setTextScaler(tk::TextScaler scaler) {
  if (scaler == _scaler) return;
  _scaler = scaler;
  for (auto& p : _painters) p->setTextScale(scaler.factor);
  markNeedsLayout();
}

QSizeF RenderPlainTextLines::measure(double maxWidth) {
  double width = 0, height = 0;
  for (auto& p : _painters) {
    p->layout(0, maxWidth);
    width = std::max(width, p->width());
    height += p->height();
  }
  // Gaps lie only between lines: three lines of height 16 with spacing 2 give 48 + 2 * 2 = 52.
  // Converting the count to double before subtracting and clamping at 0 keeps an empty column at
  // height 0.
  height += _spacing * std::max<double>(0, double(_painters.size()) - 1);
  return {width, height};
}

double RenderPlainTextLines::maxWidthOf(const tk::BoxConstraints& c) const {
  return c.hasBoundedWidth() ? c.maxWidth : tk::kInfinity;
}

void RenderPlainTextLines::performLayout() { setSize(boxConstraints().constrain(measure(maxWidthOf(boxConstraints())))); }

QSizeF RenderPlainTextLines::computeDryLayout(const tk::BoxConstraints& c) { return c.constrain(measure(maxWidthOf(c))); }

double RenderPlainTextLines::computeMaxIntrinsicWidth(double) { return measure(tk::kInfinity).width(); }

double RenderPlainTextLines::computeMinIntrinsicWidth(double) {
  // The layout comes first because the loop below reads metrics from the painters. The lines are
  // stacked, so the widest of their minimums counts, not the sum.
  measure(tk::kInfinity);
  double widest = 0;
  for (auto& p : _painters) widest = std::max(widest, p->minIntrinsicWidth());
  return widest;
}

double RenderPlainTextLines::computeMinIntrinsicHeight(double width) { return measure(width).height(); }
double RenderPlainTextLines::computeMaxIntrinsicHeight(double width) { return measure(width).height(); }

std::optional<double> RenderPlainTextLines::computeDistanceToActualBaseline() {
  if (_painters.empty()) return std::nullopt;
  measure(maxWidthOf(boxConstraints()));
  // The first line is painted at y = 0, so its painter's baseline is also the baseline of the box.
  return _painters.front()->firstBaseline();
}

std::optional<double> RenderPlainTextLines::computeDryBaseline(const tk::BoxConstraints& c) {
  if (_painters.empty()) return std::nullopt;
  measure(maxWidthOf(c));
  return _painters.front()->firstBaseline();
}

void RenderPlainTextLines::paint(tk::PaintingContext& context, QPointF offset) {
  // Intrinsic and dry queries may have laid the painters out at other widths since layout.
  measure(maxWidthOf(boxConstraints()));
  tk::Canvas& canvas = context.canvas();
  double y = 0;
  for (auto& p : _painters) {
    const double x = _direction == tk::TextDirection::ltr ? size().width() - p->width() : 0;
    p->paint(canvas, offset + QPointF(x, y));
    y += p->height() + _spacing;
  }
}

void RenderPlainTextLines::describeSemanticsConfiguration(tk::SemanticsConfiguration& config) const {
  QStringList texts;
  for (const auto& p : _painters) texts.append(p->text().toPlainText());
  config.label = texts.join(QLatin1Char('\n'));
}

std::vector<tk::TextSpan> PlainTextLines::_spansOf(tk::BuildContext& context) const {
  const tk::DefaultTextStyle* ambient = tk::DefaultTextStyle::of(context);
  const tk::TextStyle base = ambient ? ambient->style : tk::TextStyle();
  std::vector<tk::TextSpan> spans;
  spans.reserve(lines.size());
  // The line's own style is merged over the ambient one; a line without a style takes the ambient
  // one as it is.
  for (const PlainTextLine& line : lines) spans.emplace_back(line.text, line.style ? base.merge(*line.style) : base);
  return spans;
}

std::unique_ptr<tk::RenderObject> PlainTextLines::createRenderObject(tk::BuildContext& context) const {
  return std::make_unique<RenderPlainTextLines>(_spansOf(context), tk::Directionality::of(context),
                                                tk::MediaQuery::textScalerOf(context));
}

void PlainTextLines::updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const {
  auto& lines = static_cast<RenderPlainTextLines&>(r);
  // Painters created here still take the previous direction and scale; the setters below then
  // bring every painter up to date if those changed.
  lines.setLines(_spansOf(context));
  lines.setSpacing(RenderPlainTextLines::kSpacing);
  lines.setTextDirection(tk::Directionality::of(context));
  lines.setTextScaler(tk::MediaQuery::textScalerOf(context));
}

}  // namespace ov
