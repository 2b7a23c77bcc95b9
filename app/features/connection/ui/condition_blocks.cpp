/*
 * Draws the active filter conditions as a panel of labelled rows with removable chips, and
 * translates between the operator a user picks and the match and exclude pair behind it.
 * ConditionBlock reads the rows from the shared filter access, measures their labels, and builds
 * each row with its chips inside a ChipWrap, whose render object breaks them into lines. Taps go
 * back through the same access: a chip opens the dialog or removes its condition, and the footer
 * clears them all. The widgets keep no copy of the conditions between builds.
 */
#include "app/features/connection/ui/condition_blocks.h"

#include <cmath>

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/features/connection/ui/condition_dialog.h"
#include "app/l10n/locale.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/controls/label_measure.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/rows/separators.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

// The inverse of matchOf and excludesOf, found by trying the operators against both, so the
// mapping is written down only once. For example equals with excludes true gives notEquals.
ConditionOperator conditionOperatorOf(ConditionMatch match, bool excludes) {
  for (ConditionOperator op : kConditionOperators)
    if (matchOf(op) == match && excludesOf(op) == excludes) return op;
  return ConditionOperator::contains;
}

ConditionMatch matchOf(ConditionOperator op) {
  return op == ConditionOperator::equals || op == ConditionOperator::notEquals ? ConditionMatch::equals : ConditionMatch::contains;
}

bool excludesOf(ConditionOperator op) { return op == ConditionOperator::notContains || op == ConditionOperator::notEquals; }

QString conditionOperatorLabel(ConditionOperator op) {
  // No build context is passed in, so the texts come from the current localizations rather than
  // from the widget tree.
  const AppLocalizations l10n = currentAppLocalizations();
  switch (op) {
    case ConditionOperator::contains: return l10n.conditionContains();
    case ConditionOperator::notContains: return l10n.conditionNotContains();
    case ConditionOperator::equals: return l10n.conditionEquals();
    case ConditionOperator::notEquals: return l10n.conditionNotEquals();
  }
  return {};
}

// Drops every double quote, not just a surrounding pair: a"b becomes ab, and a lone quote becomes
// an empty string.
QString conditionDraftValue(const QString& typed) { return typed.trimmed().remove(QLatin1Char('"')); }

// ---- the wrap ----

namespace {

// Lays chips out from left to right, starts a new line when the next one does not fit, and centres
// each chip in the height of its line. Real and dry layout share run, so a measured size follows
// the same line breaks as the placed one.
class _RenderChipWrap final : public tk::RenderBoxContainer {
 public:
  double spacing = 6, runSpacing = 6;
  void setSpacing(double s, double r) {
    // Updates arrive with each rebuild; unchanged values must not cost a new layout.
    if (s == spacing && r == runSpacing) return;
    spacing = s;
    runSpacing = r;
    markNeedsLayout();
  }
  void setupParentData(tk::RenderObject& child) override {
    // Parent data of the right type is kept, along with the offset already stored in it.
    if (!dynamic_cast<tk::ContainerBoxParentData*>(child.parentData())) child.emplaceParentData<tk::ContainerBoxParentData>();
  }
  QString debugName() const override { return QStringLiteral("_RenderChipWrap"); }

 protected:
  // Places the children (when `place`) and answers the size they take within `c`.
  QSizeF run(const tk::BoxConstraints& c, bool dry) {
    // Without a finite width no chip can overflow, so all of them stay on one line.
    const double W = std::isfinite(c.maxWidth) ? c.maxWidth : tk::kInfinity;
    std::vector<QSizeF> sizes;
    for (tk::RenderBox* child : _children) {
      // No chip may be wider than a whole line, while its height is left free.
      const tk::BoxConstraints given(0, W, 0, tk::kInfinity);
      // A dry run only asks for sizes; it must not lay out the children or touch their offsets,
      // which belong to the last real layout.
      if (dry) {
        sizes.push_back(child->getDryLayout(given));
      } else {
        child->layoutBox(given, true);
        sizes.push_back(child->size());
      }
    }
    double x = 0, y = 0, lineHeight = 0, width = 0;
    size_t lineStart = 0;
    // The vertical offsets wait until the line is complete, because centring needs the height of
    // its tallest chip. The horizontal ones are set as the chips are met.
    auto closeLine = [&](size_t end) {
      if (!dry)
        for (size_t j = lineStart; j < end; ++j) {
          auto* data = _children[j]->parentDataAs<tk::ContainerBoxParentData>();
          data->offset.setY(y + (lineHeight - sizes[j].height()) / 2);
        }
      y += lineHeight + runSpacing;
      lineHeight = 0;
      x = 0;
      lineStart = end;
    };
    for (size_t i = 0; i < _children.size(); ++i) {
      // The first chip of a line is placed whatever its width, so no empty line can arise. With W
      // 200, spacing 6 and widths 90, 90 and 50, the second ends at 186 and stays; the third would
      // end at 192 + 50 = 242 and starts the next line.
      if (i > lineStart && x + sizes[i].width() > W) closeLine(i);
      if (!dry) _children[i]->parentDataAs<tk::ContainerBoxParentData>()->offset.setX(x);
      x += sizes[i].width();
      // Taken before the spacing is added, so the gap after the last chip of a line does not
      // count: the lines above give 186.
      width = std::max(width, x);
      x += spacing;
      lineHeight = std::max(lineHeight, sizes[i].height());
    }
    // The loop closes a line only when another chip follows, so the last one is closed here.
    if (!_children.empty()) closeLine(_children.size());
    // Each closed line added its runSpacing, one too many. Two lines of height 30 with runSpacing
    // 6 reach y = 72 and give 66; with no children y is 0 and the clamp prevents a negative
    // height.
    return c.constrain({width, std::max(0.0, y - runSpacing)});
  }
  void performLayout() override { setSize(run(boxConstraints(), false)); }
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override { return run(c, true); }
  double computeMinIntrinsicWidth(double h) override {
    double w = 0;
    // At its narrowest each chip has a line of its own, so the widest one decides.
    for (tk::RenderBox* c : _children) w = std::max(w, c->getMinIntrinsicWidth(h));
    return w;
  }
  double computeMaxIntrinsicWidth(double h) override {
    double w = 0;
    // All chips on one line: every chip adds a spacing and the surplus one is taken off at the
    // end, with a clamp for the empty wrap.
    for (tk::RenderBox* c : _children) w += c->getMaxIntrinsicWidth(h) + spacing;
    return std::max(0.0, w - spacing);
  }
  // The height depends on where the lines break, so it takes a dry layout at this width.
  double computeMinIntrinsicHeight(double width) override { return getDryLayout(tk::BoxConstraints(0, width, 0, tk::kInfinity)).height(); }
  double computeMaxIntrinsicHeight(double width) override { return computeMinIntrinsicHeight(width); }
  bool hitTestChildren(tk::BoxHitTestResult& result, QPointF position) override {
    // The reverse of the paint order, so that the chip painted last is asked first.
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
      tk::RenderBox* c = *it;
      const QPointF o = c->parentDataAs<tk::ContainerBoxParentData>()->offset;
      if (result.addWithPaintOffset(o, position, [c](tk::BoxHitTestResult& r, QPointF p) { return c->hitTest(r, p); })) return true;
    }
    return false;
  }
  void paint(tk::PaintingContext& context, QPointF offset) override {
    for (tk::RenderBox* c : _children) context.paintChild(*c, offset + c->parentDataAs<tk::ContainerBoxParentData>()->offset);
  }
};

}  // namespace

std::unique_ptr<tk::RenderObject> ChipWrap::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<_RenderChipWrap>();
  r->setSpacing(spacing, runSpacing);
  return r;
}

void ChipWrap::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  // The cast relies on createRenderObject making this type and no other.
  static_cast<_RenderChipWrap&>(r).setSpacing(spacing, runSpacing);
}

// ---- the block ----

namespace {

// A pill: the operator in the secondary colour, the value, and a cross that removes it.
WidgetRef conditionChip(tk::BuildContext& context, const ConditionFilterAccess::Item& item, std::function<void()> onTap,
                        std::function<void()> onRemove) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations l10n = AppLocalizations::of(context);
  tk::TextStyle base = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  tk::TextSpan span;
  // An item without an operator shows its value alone, with no leading space.
  if (!item.op.isEmpty()) {
    tk::TextSpan op;
    op.text = item.op + QLatin1Char(' ');
    tk::TextStyle secondary;
    secondary.color = scheme.onSurfaceVariant;
    op.style = secondary;
    span.children.push_back(op);
  }
  tk::TextSpan value;
  value.text = item.value;
  tk::TextStyle normal;
  normal.color = scheme.onSurface;
  value.style = normal;
  span.children.push_back(value);
  auto text = tk::make<tk::RichText>(span);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  // The base style carries the font; the spans above set nothing but their colours.
  text->baseStyle = base;
  auto remove = tk::make<tavik::IconButton>(onRemove, tk::make<tavik::GlyphIcon>(crossGlyph(), std::nullopt, 16.0, scheme.onSurfaceVariant));
  remove->tooltip = l10n.remove();
  remove->padding = tk::EdgeInsetsGeometry(tk::EdgeInsets::all(4));
  // The text is the flexible part: in a narrow line it is cut with an ellipsis while the cross
  // keeps its size. The minimal main size lets the pill hug its content.
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Flexible>(text), remove});
  row->mainAxisSize = tk::MainAxisSize::min;
  auto card = tk::make<tavik::Card>(row);
  card->radius = 16.0;
  // The right side is small because the cross brings 4 of padding of its own.
  card->padding = tk::EdgeInsets{12, 0, 2, 0};
  card->onPressed = std::move(onTap);
  // Read from the card because onTap has been moved from by now. A chip without a tap action is
  // inert, though its cross still works.
  card->inert = !card->onPressed;
  return card;
}

WidgetRef conditionRow(tk::BuildContext& context, const std::shared_ptr<ConditionFilterAccess>& access,
                       const ConditionFilterAccess::Row& row, double labelWidth, const tk::TextStyle& labelStyle) {
  const AppLocalizations l10n = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  std::vector<WidgetRef> items;
  for (qsizetype i = 0; i < row.items.size(); ++i) {
    const ConditionFilterAccess::Item& item = row.items[i];
    // Stays empty for an item that cannot be edited, which makes the chip inert.
    std::function<void()> tap;
    if (item.editable)
      tap = [access, source = item.source, &context] { showConditionDialog(context, access, source); };
    // The access and the source are captured by value, since the row they come from is gone once
    // the build ends.
    WidgetRef chip = conditionChip(context, item, tap, [access, source = item.source] { access->remove(source); });
    if (i > 0) {
      // "or" stays on the line of the chip it leads.
      tk::TextStyle orStyle = labelStyle;
      orStyle.color = scheme.onSurfaceVariant;
      auto pair = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Text>(l10n.conditionOr(), orStyle),
                                                           tk::make<tk::SizedBox>(6.0, std::nullopt), chip});
      pair->mainAxisSize = tk::MainAxisSize::min;
      chip = pair;
    }
    items.push_back(chip);
  }
  auto label = tk::make<tk::Text>(row.label, labelStyle);
  label->maxLines = 1;
  // The fixed label width lines up the chips of all rows, and Expanded hands the wrap the
  // remaining width to break its lines by. Aligned to the start, the label stays beside the first
  // line when the chips take several.
  auto line = tk::make<tk::Row>(std::vector<WidgetRef>{
      tk::make<tk::SizedBox>(labelWidth, 32.0, tk::make<tk::Align>(tk::Alignment::centerLeft(), label)),
      tk::make<tk::SizedBox>(8.0, std::nullopt), tk::make<tk::Expanded>(tk::make<ChipWrap>(std::move(items)))});
  line->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return tk::make<tk::Padding>(tk::EdgeInsets{12, 8, 12, 8}, line);
}

}  // namespace

WidgetRef ConditionBlock::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const tk::TextStyle labelStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
  const QList<ConditionFilterAccess::Row> rows = access->rows();
  // All rows share the widest label's width, never below the minimum. Rounding up keeps a label
  // from being cut by a fraction: 74.2 becomes 75.
  double labelWidth = kMinLabelWidth;
  for (const auto& r : rows) labelWidth = std::max(labelWidth, std::ceil(tavik::measureLabel(context, r.label, labelStyle).width()));

  std::vector<WidgetRef> column;
  for (const auto& r : rows) {
    // Separates neighbouring rows only; the divider above the footer is added after the loop.
    if (!column.empty()) column.push_back(tk::make<tavik::Divider>());
    column.push_back(conditionRow(context, access, r, labelWidth, labelStyle));
  }
  column.push_back(tk::make<tavik::Divider>());
  tk::TextStyle footStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  footStyle.color = scheme.onSurfaceVariant;
  auto explain = tk::make<tk::Text>(l10n.conditionRows(), footStyle);
  explain->maxLines = 1;
  explain->overflow = tk::TextOverflow::ellipsis;
  auto clear = tk::make<tavik::TextButton>([a = access] { a->clearConditions(); }, tk::make<tk::Text>(l10n.clearAll()));
  column.push_back(tk::make<tk::Padding>(tk::EdgeInsets{12, 2, 4, 2},
                                         tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Expanded>(explain), clear})));
  auto col = tk::make<tk::Column>(std::move(column));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  // The panel is painted in this level's colour and the scope announces the same level to its
  // content, so the two must stay in step.
  const tavik::SurfaceLevel raised = tavik::SurfaceContext::raisedSurfaceLevel(context);
  WidgetRef panel = tk::ClipRSuperellipse(tk::BorderRadius::circular(20),
                                          tk::ColoredBox(tavik::SurfaceLevelExt::colorOf(raised, scheme), tk::make<tavik::SurfaceScope>(raised, col)));
  tk::SemanticsProperties props;
  props.label = l10n.condition();
  auto semantics = tk::make<tk::Semantics>(props, panel);
  semantics->container = true;
  return semantics;
}

}  // namespace ov
