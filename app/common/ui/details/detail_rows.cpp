/*
 * Builds the rows, headers, buttons and cards of detail sheets out of the kit's widgets. Each view
 * is a plain holder of fields that its build turns into kit widgets, so a caller or a factory sets
 * the fields before the view is built. Actions that copy or explain something go through the
 * shared `dialogs()`. Callbacks capture copies of the values they need and not the widget, so they
 * do not depend on its lifetime.
 */
#include "app/common/ui/details/detail_rows.h"

#include "app/common/ui/polling/active_polling.h"

#include "app/common/future.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/l10n/l10n.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/buttons/tonal_group.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

const Glyph& infoGlyph() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid and the paths are parsed once.
  static const Glyph glyph = pathGlyph({{GlyphRole::body, "M12 3.2a8.8 8.8 0 1 1 0 17.6a8.8 8.8 0 1 1 0-17.6z"},
                                        {GlyphRole::detail, "M12 6.1a1.4 1.4 0 1 1 0 2.8a1.4 1.4 0 1 1 0-2.8z"},
                                        {GlyphRole::detail, "M12 11.8V16.7"}});
  return glyph;
}

const Glyph& addCircleGlyph() {
  static const Glyph glyph =
      pathGlyph({{GlyphRole::line, "M12 3.2a8.8 8.8 0 1 1 0 17.6a8.8 8.8 0 1 1 0-17.6zM12 7.8V16.2M7.8 12H16.2"}});
  return glyph;
}

const Glyph& removeCircleGlyph() {
  // The same circle as the add glyph with the upright stroke left out, so the two swap in place
  // without a jump.
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 3.2a8.8 8.8 0 1 1 0 17.6a8.8 8.8 0 1 1 0-17.6zM7.8 12H16.2"}});
  return glyph;
}

std::shared_ptr<DetailRow> DetailRow::stacked(QString label, QString value, bool copyable, std::optional<Glyph> leading) {
  auto text = tk::make<tk::Text>(value);
  // The shown text may be cut after three lines, while `copyText` below takes the string itself,
  // so a tap copies the whole value.
  text->maxLines = 3;
  text->overflow = tk::TextOverflow::ellipsis;
  auto row = std::make_shared<DetailRow>(std::move(label), text);
  if (copyable) row->copyText = value;
  row->leading = std::move(leading);
  row->isStacked = true;
  return row;
}

std::shared_ptr<DetailRow> DetailRow::text(QString label, QString value, bool copyable) {
  // No limit on lines is set on the value here; the label is what the build cuts to one line.
  auto row = std::make_shared<DetailRow>(std::move(label), tk::make<tk::Text>(value));
  if (copyable) row->copyText = value;
  return row;
}

WidgetRef DetailRow::build(tk::BuildContext& context) const {
  auto title = tk::make<tk::Text>(label);
  std::function<void()> tap;
  // Without `copyText` the function stays empty, and the row is given no tap action. The string is
  // captured by value because the tap comes long after this build. `copy` is a task that may throw
  // when the clipboard refuses, so it is handed to `share` and not called bare.
  if (copyText) tap = [text = *copyText] { share(dialogs().copy(text)); };
  // Only this form shows `leading`; a row with the value at its end ignores it.
  if (isStacked) {
    auto row = tk::make<tavik::DecorationListItem>(title);
    if (leading) row->leading = tk::make<tavik::GlyphIcon>(*leading);
    row->subtitle = value;
    row->onTap = tap;
    return row;
  }
  title->maxLines = 1;
  title->overflow = tk::TextOverflow::ellipsis;
  // The style is applied as a default around the value, so it reaches whatever widget the caller
  // passed as long as that widget sets no style of its own. Tabular figures keep digits equally
  // wide, so numbers that change do not shift.
  const tk::TextStyle valueStyle = tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listValueStyle(context));
  auto row = tk::make<tavik::DecorationListItem>(title);
  // Shrink-wrapped: an expanding Align would take the whole row and leave the label no room.
  row->trailing = tk::make<tk::Align>(tk::Alignment::centerRight(), tk::make<tk::DefaultTextStyle>(valueStyle, value), 1.0);
  row->gap = 24.0;
  row->onTap = tap;
  return row;
}

WidgetRef DetailHeader::build(tk::BuildContext& context) const {
  const bool mobile = tavik::ViewScope::isMobileOf(context);
  // The view's size picks the title style here, the gap and the icon size below; the three belong
  // together.
  tk::TextStyle titleStyle =
      tavik::AppTextStyleExt::of(mobile ? tavik::AppTextStyle::headline : tavik::AppTextStyle::title3, context, true);
  auto titleText = tk::make<tk::Text>(title, titleStyle);
  titleText->maxLines = 2;
  titleText->overflow = tk::TextOverflow::ellipsis;
  std::vector<WidgetRef> texts{titleText};
  if (subtitle) {
    const tk::TextStyle sub = tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listSubtitleStyle(context));
    // The subtitle can be any widget, so its limit to one line is also passed down as a default
    // and not set on a text.
    auto styled = tk::make<tk::DefaultTextStyle>(sub, subtitle);
    styled->maxLines = 1;
    styled->overflow = tk::TextOverflow::ellipsis;
    texts.push_back(tk::make<tk::SizedBox>(std::nullopt, 4.0));
    texts.push_back(styled);
  }
  auto column = tk::make<tk::Column>(std::move(texts));
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  const double gap = mobile ? 14 : 16;
  // Without a `leading` builder an empty box takes its place but the gap after it stays, so the
  // title is still indented by 14 or 16. `Expanded` gives the texts just the width left over,
  // which makes a long title wrap and end in an ellipsis and not push the actions out of the row.
  std::vector<WidgetRef> row{leading ? leading(mobile ? 40 : 48) : tk::SizedBox::shrink(), tk::make<tk::SizedBox>(gap, std::nullopt),
                             tk::make<tk::Expanded>(column)};
  if (!actions.empty()) {
    row.push_back(tk::make<tk::SizedBox>(gap, std::nullopt));
    row.push_back(tk::make<tavik::TonalButtonGroup>(tavik::TonalButtonSize::bar, actions));
  }
  auto r = tk::make<tk::Row>(std::move(row));
  r->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return r;
}

WidgetRef DetailSheet::build(tk::BuildContext& context) const {
  // The body is told to start 12 pixels below the app bar. The inset travels through the scope and
  // not as padding, so the body can apply it to its own content.
  const double top = tavik::BuildContextExtension::appBarInset(context) + 12;
  auto scaffold = tk::make<Scaffold>(tk::make<tavik::TopInsetScope>(top, body));
  scaffold->title = title;
  if (action) scaffold->actionViews.push_back(action);
  return scaffold;
}

WidgetRef DetailMenuButton::build(tk::BuildContext& context) const {
  const QString more = AppLocalizations::of(context).more();
  // The first function builds the button and receives the call that opens the popup; the second
  // builds the menu itself. Asking `items` there lets the entries reflect the state at that
  // moment. An unset `items` gives an empty menu, since calling an empty `std::function` would
  // throw.
  return tk::make<tavik::PopupAnchor>(
      [more](std::function<void()> open) -> WidgetRef {
        tavik::IconButtonData data;
        data.glyph = moreGlyph();
        data.tooltip = more;
        data.onPressed = tavik::ActionRef(std::move(open));
        return tk::make<tavik::AppBarActionButton>(data);
      },
      [items = items](tk::BuildContext&) -> WidgetRef { return tk::make<tavik::PopupMenu>(items ? items() : std::vector<tavik::PopupMenuItem>{}); },
      tavik::PopupPlacement::overAnchorEnd);
}

WidgetRef InfoMessageButton::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  // The size of 20 follows the kit's adaptive scale, and the error colour sets the tip apart from
  // ordinary icons.
  auto glyph = tk::make<tavik::GlyphIcon>(infoGlyph(), 1.0, 20 * tavik::_adaptiveScaleOf(context), scheme.error);
  auto button = tk::make<tavik::IconButton>([text = message] { dialogs().showAlert(tk::TextSpan(text)); }, glyph);
  button->tooltip = AppLocalizations::of(context).tip();
  return tk::make<tavik::MinIconButtonTheme>(button);
}

WidgetRef EntryButton::build(tk::BuildContext& context) const {
  const AppLocalizations words = AppLocalizations::of(context);
  // `add` picks both the glyph here and the tooltip below, so the two cannot disagree.
  auto button = tk::make<tavik::IconButton>(onPressed, tk::make<tavik::GlyphIcon>(add ? addCircleGlyph() : removeCircleGlyph(),
                                                                                  std::nullopt, 24.0));
  button->padding = tk::EdgeInsetsGeometry(tk::EdgeInsets::all(0));
  button->tooltip = add ? words.add() : words.remove();
  return tk::make<tavik::MinIconButtonTheme>(tk::make<tavik::ElasticButton>(button));
}

WidgetRef SettingTextCard::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  // A selected card is filled with the accent, so its text needs the colour meant to be read on
  // it. An unselected card keeps the style's own colour.
  if (selected) style.color = scheme.onPrimary;
  auto card = tk::make<tavik::Card>(tk::make<tk::Padding>(tk::EdgeInsets::all(12), tk::make<tk::Text>(text, style)));
  card->selected = selected;
  card->accentSelected = selected;
  card->onPressed = onPressed;
  return card;
}

WidgetRef LastUpdateTimeText::build(tk::BuildContext&) const {
  // Without a time there is nothing to refresh, so a plain empty text is returned and no ticking
  // is started.
  if (!time) return tk::make<tk::Text>(QString(), style);
  // The text is worked out anew on each tick from the captured time. The words are looked up in
  // the tick's own context, so they are not frozen at the language of the first build.
  auto ticks = tk::make<TickBuilder>(kInterval, [time = *time, style = style, compact = compact](tk::BuildContext& context, int) {
    return WidgetRef(tk::make<tk::Text>(getLastUpdateTimeDesc(time, AppLocalizations::of(context), compact), style));
  });
  ticks->clock = clock;
  return ticks;
}

}  // namespace ov
