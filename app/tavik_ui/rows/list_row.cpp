/*
 * Turns a row's parts into styled children and lays them out with a dedicated render object. The
 * build step resolves padding and defaults, pushes the children that exist in slot order, and sets
 * matching presence flags on the layout widget, which copies everything to the render object.
 * There a single sizing routine computes the geometry for real layout, dry layout and intrinsic
 * height, and performLayout turns its result into child offsets, mirrored for right-to-left text.
 * Children are found by counting presence flags, so flags and child list must agree.
 */
#include "app/tavik_ui/rows/list_row.h"

#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/rendering/object.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace tavik {

QString toString(ListRowAlignment a) {
  return a == ListRowAlignment::top ? QStringLiteral("ListRowAlignment.top") : QStringLiteral("ListRowAlignment.center");
}

namespace {

// The values index the presence table in at() and give the order in which build() pushes children;
// changing one means changing all three.
enum Slot { kLeading, kTitle, kSubtitle, kTrailing };

class ListRowLayout final : public tk::MultiChildRenderObjectWidget {
 public:
  using tk::MultiChildRenderObjectWidget::MultiChildRenderObjectWidget;
  tk::EdgeInsets padding;
  tk::TextDirection textDirection = tk::TextDirection::ltr;
  double gap = 16, minVerticalPadding = 15.5, minHeight = 0;
  ListRowAlignment alignment = ListRowAlignment::center;
  bool hasLeading = false, hasSubtitle = false, hasTrailing = false;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override {
    return tk::createConfigured<RenderListRow>(*this, context);
  }
  // Every setter ignores an unchanged value, so a rebuild with the same geometry does not force a
  // new layout.
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderListRow&>(ro);
    r.setSlots(hasLeading, hasSubtitle, hasTrailing);
    r.setPadding(padding);
    r.setTextDirection(textDirection);
    r.setGap(gap);
    r.setMinVerticalPadding(minVerticalPadding);
    r.setMinHeight(minHeight);
    r.setAlignment(alignment);
  }
};

// An empty maxLines leaves the number of lines unlimited; the trailing part is the one that passes
// a limit.
tk::WidgetRef styled(tk::TextStyle style, tk::WidgetRef child, std::optional<int> maxLines = std::nullopt,
                     tk::TextOverflow overflow = tk::TextOverflow::clip) {
  auto d = tk::make<tk::DefaultTextStyle>(std::move(style), std::move(child));
  d->softWrap = true;
  d->maxLines = maxLines;
  d->overflow = overflow;
  return d;
}

tk::TextStyle withColor(tk::TextStyle s, const QColor& c) {
  s.color = c;
  return s;
}

}  // namespace

tk::WidgetRef ListRow::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const tk::TextDirection direction = tk::Directionality::of(context);
  const tk::EdgeInsets system = tk::MediaQuery::paddingOf(context);
  // Resolved first so that the comparison below is between physical sides. The larger inset wins
  // rather than the sum: a system inset of 20 and own padding of 16 give 20. System top and bottom
  // insets are not applied here.
  const tk::EdgeInsets own = padding.resolve(direction);
  // A row never places content under a side safe-area inset.
  const tk::EdgeInsets layoutPadding{std::max(system.left, own.left), std::max(0.0, own.top),
                                     std::max(system.right, own.right), std::max(0.0, own.bottom)};

  const tk::TextStyle side = withColor(AppTextStyleExt::of(AppTextStyle::caption2, context, true), scheme.onSurfaceVariant);
  std::vector<tk::WidgetRef> children;
  if (leading) children.push_back(styled(side, leading));
  children.push_back(styled(BuildContextExtension::listTitleStyle(context), title));
  if (subtitle) {
    tk::WidgetRef line = styled(BuildContextExtension::listSubtitleStyle(context), subtitle);
    if (subtitleDescribes) {
      auto described = tk::make<tk::Semantics>(tk::SemanticsProperties{}, line);
      described->textsDescribe = true;
      line = described;
    }
    children.push_back(line);
  }
  if (trailing) children.push_back(styled(side, trailing, 1, tk::TextOverflow::ellipsis));

  auto layout = tk::make<ListRowLayout>(std::move(children));
  layout->padding = layoutPadding;
  layout->textDirection = direction;
  layout->gap = gap.value_or(16);
  // The smaller default with a subtitle makes up for the second line of text; an explicit 0 is
  // kept, since only an unset value falls back.
  layout->minVerticalPadding = minVerticalPadding.value_or(subtitle ? 10 : 15.5);
  layout->minHeight = minHeight ? *minHeight : listRowHeightOf(context);
  layout->alignment = alignment;
  layout->hasLeading = leading != nullptr;
  layout->hasSubtitle = subtitle != nullptr;
  layout->hasTrailing = trailing != nullptr;

  // Icons in a row take the row's secondary colour.
  IconThemeData icons = IconTheme::of(context);
  // The ambient icon theme is copied and just its colour replaced, so an inherited icon size still
  // applies.
  icons.color = scheme.onSurfaceVariant;
  return tk::make<IconTheme>(icons, layout);
}

// ---- render object

void RenderListRow::setPadding(const tk::EdgeInsets& v) {
  if (v == _padding) return;
  _padding = v;
  markNeedsLayout();
}
void RenderListRow::setTextDirection(tk::TextDirection v) {
  if (v == _direction) return;
  _direction = v;
  markNeedsLayout();
}
void RenderListRow::setGap(double v) {
  if (v == _gap) return;
  _gap = v;
  markNeedsLayout();
}
void RenderListRow::setMinVerticalPadding(double v) {
  if (v == _minVerticalPadding) return;
  _minVerticalPadding = v;
  markNeedsLayout();
}
void RenderListRow::setMinHeight(double v) {
  if (v == _minHeight) return;
  _minHeight = v;
  markNeedsLayout();
}
void RenderListRow::setAlignment(ListRowAlignment v) {
  if (v == _alignment) return;
  _alignment = v;
  markNeedsLayout();
}
void RenderListRow::setSlots(bool leading, bool subtitle, bool trailing) {
  if (leading == _hasLeading && subtitle == _hasSubtitle && trailing == _hasTrailing) return;
  _hasLeading = leading, _hasSubtitle = subtitle, _hasTrailing = trailing;
  markNeedsLayout();
}

// The child index is the number of present slots before this one. Without a leading part but with
// a subtitle, kTrailing counts title and subtitle and gives index 2. The size check covers flags
// that are set before the children arrive: the result is then null, which callers have to handle.
tk::RenderBox* RenderListRow::at(int slot) const {
  const bool present[] = {_hasLeading, true, _hasSubtitle, _hasTrailing};
  if (!present[slot]) return nullptr;
  int index = 0;
  for (int s = 0; s < slot; ++s) index += present[s] ? 1 : 0;
  return index < int(_children.size()) ? _children[size_t(index)] : nullptr;
}
tk::RenderBox* RenderListRow::leading() const { return at(kLeading); }
tk::RenderBox* RenderListRow::title() const { return at(kTitle); }
tk::RenderBox* RenderListRow::subtitle() const { return at(kSubtitle); }
tk::RenderBox* RenderListRow::trailing() const { return at(kTrailing); }

// Real and dry layout share this path so that they arrive at the same size. In dry mode children
// are measured without being laid out, so performLayout must be the one to pass real = true before
// it places anything.
RenderListRow::Sizing RenderListRow::sizing(const tk::BoxConstraints& c, bool real) {
  auto lay = [real](tk::RenderBox* child, const tk::BoxConstraints& bc) {
    if (real) {
      child->layoutBox(bc, true);
      return child->size();
    }
    return child->getDryLayout(bc);
  };
  Sizing z;
  // The deflated constraints keep their minimums for the final height and size; the loosened copy
  // lets children be smaller than the row.
  const tk::BoxConstraints deflated = c.deflate(_padding);
  const tk::BoxConstraints inner = deflated.loosen();
  const double w = inner.maxWidth;
  z.innerWidth = w;
  const tk::BoxConstraints sides{0, w, 0, std::min(inner.maxHeight, kSideMaxHeight)};
  if (auto* l = leading()) {
    z.leading = lay(l, sides);
    // A narrow leading part still takes the minimum slot, so titles line up across rows: an
    // 18-wide icon gets a slot of 24 and, with a gap of 16, an extent of 40.
    z.slot = std::max(kLeadingSlotMin, z.leading.width());
    z.leadingExtent = z.slot + _gap;
  }
  tk::RenderBox* t = title();
  if (auto* tr = trailing()) {
    // A wide trailing part gets what the title leaves, never less than half the space after
    // the leading part; a narrow one is never squeezed.
    const double room = std::max(0.0, w - z.leadingExtent - _gap);
    const double half = room / 2;
    tk::BoxConstraints tc = sides;
    // With a room of 244, half is 122. A trailing part wanting 150 beside an 80-wide title may
    // take up to 164 and fits; beside a 200-wide title it is held to 122, since 44 would be less
    // than half.
    if (t && tr->getMaxIntrinsicWidth(sides.maxHeight) > half) {
      const double titleWidth = t->getDryLayout(tk::BoxConstraints{0, room, 0, inner.maxHeight}).width();
      tc.maxWidth = std::max(room - titleWidth, half);
    }
    z.trailing = lay(tr, tc);
    // A 10-wide trailing part with a gap of 16 needs 26 but reserves 32. Without a trailing part
    // the extent stays 0 and the text runs to the edge.
    z.trailingExtent = std::max(z.trailing.width() + _gap, kTrailingExtentMin);
  }
  const double textWidth = std::max(0.0, w - z.leadingExtent - z.trailingExtent);
  // The width is tight, so title and subtitle both fill the text column whatever their content,
  // and share one start edge.
  z.text = tk::BoxConstraints{textWidth, textWidth, 0, inner.maxHeight};
  if (t) z.title = lay(t, z.text);
  if (auto* s = subtitle()) z.subtitle = lay(s, z.text);
  const double block = z.title.height() + z.subtitle.height();
  // At the top a side part sits one vertical padding down and needs the same below it: 40 high
  // with padding 15.5 asks for 71. Centred, it asks for just its 40.
  auto sideHeight = [&](tk::RenderBox* part, QSizeF size) {
    if (!part) return 0.0;
    return _alignment == ListRowAlignment::top ? size.height() + 2 * _minVerticalPadding : size.height();
  };
  double h = std::max({_minHeight, block + 2 * _minVerticalPadding, sideHeight(leading(), z.leading),
                       sideHeight(trailing(), z.trailing)});
  // Incoming limits override the wanted height. If they force it below the text block, textTop
  // turns negative and the text overflows equally above and below.
  z.height = deflated.constrainHeight(h);
  z.textTop = (z.height - block) / 2;
  const QSizeF content = deflated.constrain(QSizeF(w, z.height));
  z.size = c.constrain(QSizeF(content.width() + _padding.horizontal(), content.height() + _padding.vertical()));
  return z;
}

QSizeF RenderListRow::computeDryLayout(const tk::BoxConstraints& c) { return sizing(c, false).size; }

// Offsets depend on child sizes, so sizing has to run in real mode first. Positions are computed
// inside the padding, and place() adds the left and top padding.
void RenderListRow::performLayout() {
  const Sizing z = sizing(boxConstraints(), true);
  setSize(z.size);
  const bool rtl = _direction == tk::TextDirection::rtl;
  auto place = [this](tk::RenderBox* child, double x, double y) {
    if (child) child->parentDataAs<tk::BoxParentData>()->offset = QPointF(x + _padding.left, y + _padding.top);
  };
  auto sideY = [&](QSizeF s) { return _alignment == ListRowAlignment::top ? _minVerticalPadding : (z.height - s.height()) / 2; };
  // In right-to-left rows the trailing part sits on the left, so the text starts after its extent
  // instead of the leading one.
  const double textX = rtl ? z.trailingExtent : z.leadingExtent;
  if (auto* l = leading()) {
    // Centres the part in its slot: 18 wide in a slot of 24 gives 3 on each side.
    const double inset = (z.slot - z.leading.width()) / 2;
    place(l, rtl ? z.innerWidth - z.leading.width() - inset : inset, sideY(z.leading));
  }
  place(title(), textX, z.textTop);
  place(subtitle(), textX, z.textTop + z.title.height());
  if (auto* tr = trailing()) place(tr, rtl ? 0 : z.innerWidth - z.trailing.width(), sideY(z.trailing));
  // hitTestSelf() tests against this rectangle, so a touch in the gaps between children still hits
  // the row, while the padding does not count.
  _content = _padding.deflateRect(QRectF(QPointF(), size()));
}

// Uses the title's offset, so it is valid after layout; a row whose title reports no baseline
// reports none either.
std::optional<double> RenderListRow::computeDistanceToActualBaseline() {
  tk::RenderBox* t = title();
  if (!t) return std::nullopt;
  const auto b = t->getDistanceToBaseline(true);
  if (!b) return std::nullopt;
  return *b + t->parentDataAs<tk::BoxParentData>()->offset.y();
}

// Runs a dry layout at this width with unbounded height, so the answer includes the padding, the
// minimum height and any wrapping of the text.
double RenderListRow::computeMinIntrinsicHeight(double w) { return sizing(tk::BoxConstraints{0, w, 0, tk::kInfinity}, false).size.height(); }

double RenderListRow::intrinsicWidth(double height, bool max) {
  const double x = std::max(0.0, height - _padding.vertical());
  auto of = [&](tk::RenderBox* b) { return !b ? 0.0 : max ? b->getMaxIntrinsicWidth(x) : b->getMinIntrinsicWidth(x); };
  double sum = _padding.horizontal();
  if (auto* l = leading()) sum += std::max(kLeadingSlotMin, of(l)) + _gap;
  // Title and subtitle are stacked, so the wider one decides.
  sum += std::max(of(title()), of(subtitle()));
  if (auto* tr = trailing()) sum += tr->getMaxIntrinsicWidth(x);
  return sum;
}

void RenderListRow::paint(tk::PaintingContext& context, QPointF offset) { defaultPaint(context, offset); }

// The first child to accept the hit ends the search; its offset is the one performLayout stored.
bool RenderListRow::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  for (tk::RenderBox* child : _children) {
    const QPointF o = child->parentDataAs<tk::BoxParentData>()->offset;
    if (result.addWithPaintOffset(o, position, [child](tk::BoxHitTestResult& r, QPointF p) { return child->hitTest(r, p); }))
      return true;
  }
  return false;
}

}  // namespace tavik
