/*
 * Builds rule rows out of a rule, the theme and the callbacks of the owner. RuleItem resolves the
 * rule's status first and then composes its title inside a layout builder, because the share of
 * the target area depends on the width the row gets; _RuleItemLabel fills the rest. RuleStatusItem
 * is the simpler switch row and looks at no status. None of the rows holds state, so a tap only
 * goes out through a callback, and its effect shows once the owner builds the row again with new
 * values.
 */
#include "app/common/ui/form/rule_item.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/rows/list_item.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Takes the style by value, so the caller's own style keeps its family.
tk::TextStyle monospace(tk::TextStyle style) {
  style.fontFamily = QString::fromLatin1(kRuleMonospaceFamily);
  return style;
}

// The switch has no default label, so a compiler can warn when a status colour is added without a
// case; the return after it covers a value outside the enumerators.
QColor colorOf(RuleStatusColor c, const tavik::ColorScheme& scheme) {
  switch (c) {
    case RuleStatusColor::success: return tavik::ColorSchemeExtension::success(scheme);
    case RuleStatusColor::warning: return tavik::ColorSchemeExtension::warning(scheme);
    case RuleStatusColor::error: return scheme.error;
    case RuleStatusColor::tertiary: return scheme.tertiary;
  }
  return scheme.tertiary;
}

std::shared_ptr<tk::Text> oneLine(const QString& text, tk::TextStyle style) {
  auto t = tk::make<tk::Text>(text);
  t->style = std::move(style);
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

}  // namespace

WidgetRef _RuleItemLabel::build(tk::BuildContext& context) const {
  std::vector<WidgetRef> lines{oneLine(ruleKeyword(rule.ruleAction), style)};
  if (const auto payload = ruleRowPayload(rule)) {
    tk::TextStyle second = monospace(tavik::BuildContextExtension::listSubtitleStyle(context));
    QColor c = style.color.value_or(tavik::BuildContextExtension::colorScheme(context).onSurface);
    c.setAlphaF(c.alphaF() * 0.6f);
    second.color = c;
    lines.push_back(tk::make<tavik::TooltipText>(oneLine(*payload, second)));
  }
  auto column = tk::make<tk::Column>(std::move(lines));
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisAlignment = tk::MainAxisAlignment::center;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

WidgetRef RuleItem::build(tk::BuildContext& context) const {
  const RuleRowStatus status = ruleRowStatusOf(rule, issueOf);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor color = colorOf(status.color, scheme);
  const tk::TextStyle labelStyle = monospace(tavik::BuildContextExtension::listTitleStyle(context));
  // The layout builder runs its function later, during layout, so it gets copies of the rule,
  // status, colour and style and does not depend on this widget.
  const Rule r = rule;
  const auto title = tk::make<tk::LayoutBuilder>([r, status, color, labelStyle](tk::BuildContext& c, const tk::BoxConstraints& box) -> WidgetRef {
    const double width = box.maxWidth;
    // The type text's width in the label's style: the target area never squeezes it away.
    const double typeWidth = tavik::MeasureScope::of(c).computeTextSize(ruleKeyword(r.ruleAction), labelStyle, 1).width();
    std::vector<WidgetRef> right;
    if (status.invalid) {
      // The text is made here and captured by value, so the tap needs neither the rule nor this
      // build context.
      const QString text = ruleRowInvalidText(r, status, AppLocalizations::of(c));
      auto info = tk::make<tavik::IconButton>(
          [text] { dialogs().showAlert(tk::TextSpan(text)); },
          tk::make<tavik::GlyphIcon>(infoGlyph(), std::nullopt, 16 * tavik::_adaptiveScaleOf(c), color));
      info->tooltip = AppLocalizations::of(c).tip();
      info->iconSize = 16 * tavik::_adaptiveScaleOf(c);
      right.push_back(info);
    }
    if (const auto target = ruleRowTarget(r)) {
      tk::TextStyle style = monospace(tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, c));
      style.color = color;
      // Flexible lets a long target shrink to its ellipsis when the info button takes part of the
      // area.
      right.push_back(tk::make<tk::Flexible>(tk::make<tavik::TooltipText>(oneLine(*target, style))));
    }
    auto group = tk::make<tk::Row>(std::move(right));
    group->mainAxisAlignment = tk::MainAxisAlignment::end;
    // The label gets what the gap and the target area leave: in a width of 300 with a target area
    // of 120, that is 300 - 16 - 120 = 164.
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
        tk::make<tk::Expanded>(tk::make<_RuleItemLabel>(r, labelStyle)),
        tk::make<tk::SizedBox>(RuleItem::kGap, std::nullopt),
        tk::make<tk::SizedBox>(ruleTargetAreaWidth(width, typeWidth), std::nullopt, group),
    });
    return row;
  });
  const bool selecting = selectionMode;
  auto toggle = onToggleSelected;
  auto edit = onEdit;
  // In selection mode a tap toggles the row, otherwise it hands the captured rule to the edit
  // callback. Either callback may be empty, and the tap then does nothing.
  auto item = tk::make<SelectedDecorationListItem>(selected, selectionMode, title, toggle, [selecting, toggle, edit, r] {
    if (selecting) {
      if (toggle) toggle();
    } else if (edit) {
      edit(r);
    }
  });
  item->isError = status.invalid;
  return item;
}

WidgetRef RuleStatusItem::build(tk::BuildContext& context) const {
  tk::TextStyle style = monospace(tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context));
  auto text = tk::make<tk::Text>(rule.rawValue());
  text->style = style;
  text->maxLines = 2;
  text->overflow = tk::TextOverflow::ellipsis;
  // The toggle row flips its switch on a tap anywhere on it.
  return ListItem::toggle(tk::make<tavik::TooltipText>(text), enabled, onChanged);
}

// With a title line of 20 and a subtitle line of 16 the extent is 20 + 16 + 14 = 50. A rule
// without a payload gets the same height, which a list with one fixed extent needs.
double ruleItemHeight(tavik::Measure& measure) {
  return measure.listTitleHeight(tavik::ListTextScale::regular) + measure.listSubtitleHeight(tavik::ListTextScale::regular) + 14;
}

}  // namespace ov
