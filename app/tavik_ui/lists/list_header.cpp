/*
 * Builds the texts and gaps around list groups, and the box that lets a footer hang over what
 * follows it. ListHeader and ListSectionGap both start from the padding of listHeaderPaddingOf, so
 * groups with and without a title are spaced alike. ListFooter wraps its padded caption in
 * HangingBottom, whose render object lays the child out in full and then reports a height reduced
 * by the hang. Dry layout and intrinsic heights subtract the same amount and have to change
 * together with performLayout.
 */
#include "app/tavik_ui/lists/list_header.h"

#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

namespace tavik {

tk::WidgetRef ListHeader::build(tk::BuildContext& context) const {
  const tk::EdgeInsets p = listHeaderPaddingOf(context, ListInsets::of(context).inner);
  const AppTextStyle headerStyle = ListTextScaleExt::headerStyle(ListTextScope::of(context));
  const double lineHeight = MeasureScope::of(context).textHeight(headerStyle);
  const bool extras = trailing != nullptr;
  // Half of what the 36-high row adds around a single title line, taken off the paddings below.
  // With a 20-high line the lift is 8: a top padding of 24 becomes 16, and centring in the row
  // adds the 8 back.
  const double lift = !subtitle && extras ? (kSectionExtent - lineHeight) / 2 : 0;

  tk::TextStyle style = AppTextStyleExt::of(headerStyle, context, true);
  style.color = BuildContextExtension::colorScheme(context).onSurfaceVariant;
  auto titleText = tk::make<tk::Text>(title, style);
  static_cast<tk::Text&>(*titleText).maxLines = 2;
  static_cast<tk::Text&>(*titleText).overflow = tk::TextOverflow::ellipsis;
  tk::WidgetRef content = titleText;
  if (subtitle) {
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        titleText, tk::make<tk::Text>(*subtitle, BuildContextExtension::listCaptionStyle(context))});
    auto& c = static_cast<tk::Column&>(*column);
    c.crossAxisAlignment = tk::CrossAxisAlignment::start;
    c.mainAxisSize = tk::MainAxisSize::min;
    c.spacing = 2;
    c.textDirection = tk::Directionality::of(context);
    content = column;
  }
  // Expanded gives the title the width the trailing part leaves, so a long title wraps or ends in
  // an ellipsis instead of pushing that part out.
  std::vector<tk::WidgetRef> parts{tk::make<tk::Expanded>(content)};
  if (trailing) parts.push_back(trailing);
  auto row = tk::make<tk::Row>(parts);
  auto& r = static_cast<tk::Row&>(*row);
  r.spacing = 12;
  r.textDirection = tk::Directionality::of(context);
  const tk::EdgeInsets padding{p.left, atTop ? 0 : std::max(0.0, p.top - lift), p.right,
                               extras ? std::max(6.0, p.bottom - lift) : p.bottom};
  return tk::make<tk::Padding>(padding, tk::make<tk::ConstrainedBox>(
                                            tk::BoxConstraints{0, tk::kInfinity, extras ? kSectionExtent : 0, tk::kInfinity}, row));
}

tk::WidgetRef ListFooter::build(tk::BuildContext& context) const {
  const double s = std::min(1.0, _adaptiveScaleOf(context));
  const double inset = ListInsets::of(context).inner;
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  auto text = tk::make<tk::Text>(this->text, BuildContextExtension::listCaptionStyle(context));
  static_cast<tk::Text&>(*text).textAlign = tk::TextAlign::start;
  auto aligned = tk::make<tk::Align>(rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft(), text);
  // Without a height factor Align would fill a bounded height; 1.0 keeps it as tall as the
  // caption.
  static_cast<tk::Align&>(*aligned).heightFactor = 1.0;
  // At scale 1 a 16-high caption makes a 22.5-high child, of which the box keeps 22.5 - 18.67 =
  // 3.83.
  return tk::make<HangingBottom>(last ? 0 : kHang * s,
                                 tk::make<tk::Padding>(tk::EdgeInsets{inset * s, 6.5 * s, inset * s, 0}, aligned));
}

tk::WidgetRef ListSectionGap::build(tk::BuildContext& context) const {
  return tk::make<tk::SizedBox>(std::nullopt, listHeaderPaddingOf(context, ListInsets::of(context).inner).top);
}

void RenderHangingBottom::setHang(double v) {
  // A rebuilt widget hands its hang over again, and an unchanged value must not cost a layout.
  if (v == _hang) return;
  _hang = v;
  markNeedsLayout();
}

void RenderHangingBottom::performLayout() {
  const tk::BoxConstraints& c = boxConstraints();
  if (!_child) {
    setSize(c.smallest());
    return;
  }
  _child->layoutBox(c.loosen(), true);
  // A child shorter than the hang gives height 0 rather than a negative one; constrain can still
  // raise it to the parent's minimum.
  setSize(c.constrain(QSizeF(_child->size().width(), std::max(0.0, _child->size().height() - _hang))));
}

QSizeF RenderHangingBottom::computeDryLayout(const tk::BoxConstraints& c) {
  if (!_child) return c.smallest();
  const QSizeF s = _child->getDryLayout(c.loosen());
  return c.constrain(QSizeF(s.width(), std::max(0.0, s.height() - _hang)));
}

double RenderHangingBottom::computeIntrinsic(Intrinsic kind, double extent) {
  const double v = childIntrinsic(kind, extent);
  // The hang shortens the box vertically, so intrinsic widths pass through unchanged.
  return isWidth(kind) ? v : std::max(0.0, v - _hang);
}

bool RenderHangingBottom::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  // The hanging part lies outside this box but is still the footer's.
  if (!_child || !QRectF(QPointF(), _child->size()).contains(position)) return false;
  if (!hitTestChildren(result, position)) return false;
  // Added after the children, so the deepest target stands first in the result.
  result.add(this);
  return true;
}

}  // namespace tavik
