/*
 * Lists the rule presets as tickable rows and turns the ticked ones into rules. The only state is
 * the set of ticked presets: a row tap goes to toggle, which changes the set and asks for a
 * rebuild, and build derives both the check marks and the confirm button from it. confirm then
 * makes the rules from the set, closes the sheet and calls the widget's callback, in that order.
 * The order of rulePresets is the order of the rows, and an index into it is what ties a row to
 * its preset.
 */
#include "app/common/ui/form/rule_preset_sheet.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/filter_regex_text.h"
#include "app/common/ui/form/form_row.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

// The glyphs are function-local statics: the first call makes them all, whichever preset it asks
// for, and later calls only pick one. They live until the program ends, so a caller may keep the
// returned reference.
const Glyph& rulePresetGlyph(RulePreset preset) {
  // A shield with a bar, a phone, a lock, a loop, a house, two squares, two arrows.
  static const Glyph shield = pathGlyph({{GlyphRole::line, "M12 3L19.5 6V11.5C19.5 16 16.4 19.6 12 21C7.6 19.6 4.5 16 4.5 11.5V6Z"},
                                         {GlyphRole::line, "M8.5 12H15.5"}});
  static const Glyph phone = pathGlyph({{GlyphRole::line, "M8 3H16A1.5 1.5 0 0 1 17.5 4.5V19.5A1.5 1.5 0 0 1 16 21H8"
                                                          "A1.5 1.5 0 0 1 6.5 19.5V4.5A1.5 1.5 0 0 1 8 3Z"},
                                        {GlyphRole::line, "M8 8L16 16"}});
  static const Glyph lock = pathGlyph({{GlyphRole::line, "M6 11H18V20H6Z"}, {GlyphRole::line, "M8.5 11V8A3.5 3.5 0 0 1 15.5 8V11"}});
  static const Glyph loop = pathGlyph({{GlyphRole::line, "M19 12A7 7 0 1 1 16.9 7"}, {GlyphRole::line, "M17 3V7H13"}});
  static const Glyph house = pathGlyph({{GlyphRole::line, "M4 11L12 4L20 11"}, {GlyphRole::line, "M6.5 9V20H17.5V9"}});
  static const Glyph squares = pathGlyph({{GlyphRole::line, "M4 4H11V11H4Z"}, {GlyphRole::line, "M13 13H20V20H13Z"}});
  static const Glyph arrows = pathGlyph({{GlyphRole::line, "M8 4V20M8 20L4.5 16.5M8 20L11.5 16.5"},
                                         {GlyphRole::line, "M16 20V4M16 4L12.5 7.5M16 4L19.5 7.5"}});
  switch (preset) {
    case RulePreset::blockQuic: return shield;
    case RulePreset::blockStun: return phone;
    case RulePreset::blockDot: return lock;
    case RulePreset::blockLoopback: return loop;
    case RulePreset::lanDirect: return house;
    case RulePreset::systemServicesDirect: return squares;
    case RulePreset::bittorrentDirect: return arrows;
  }
  // Reached only by a value outside the enumerators, which gets the shield too.
  return shield;
}

WidgetRef _PresetSubtitle::build(tk::BuildContext& context) const {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  style.fontFamily = QString::fromLatin1(FilterRegexText::kMonospaceFamily);
  style.color = tavik::BuildContextExtension::colorScheme(context).tertiary;
  std::vector<WidgetRef> lines;
  // Each rule line is a text of its own, so a long one is cut by itself and the lines after it
  // still show.
  for (const QString& line : rulePresetLines(preset)) {
    auto text = tk::make<tk::Text>(line);
    text->style = style;
    text->maxLines = 1;
    text->overflow = tk::TextOverflow::ellipsis;
    lines.push_back(text);
  }
  auto column = tk::make<tk::Column>(std::move(lines));
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return column;
}

std::unique_ptr<tk::StateBase> RulePresetSheet::createState() const { return std::make_unique<RulePresetSheetState>(); }

void RulePresetSheetState::toggle(RulePreset preset) {
  setState([&] {
    // erase returns how many elements it removed. For a ticked preset that is 1 and the tick is
    // gone; for an unticked one it is 0 and the preset is inserted.
    if (!_ticked.erase(preset)) _ticked.insert(preset);
  });
}

void RulePresetSheetState::confirm() {
  // With nothing ticked the sheet stays open and nothing is reported. build offers no button in
  // that case, but confirm is public and can be called directly.
  if (_ticked.empty()) return;
  // The set iterates by enumerator value, so the order in which the user ticked the presets does
  // not reach rulePresetRules.
  QList<Rule> rules = rulePresetRules(_ticked);
  // The rules and the callback are copied out before the pop, so that the call after it no longer
  // relies on this state or its widget.
  const auto onConfirm = widget().onConfirm;
  tavik::BuildContextExtension::safeNestedPop(context());
  if (onConfirm) onConfirm(std::move(rules));
}

// The index must be below the size of rulePresets, which the item count given to the list in build
// ensures.
WidgetRef RulePresetSheetState::buildRow(tk::BuildContext& context, int index) {
  const RulePreset preset = rulePresets()[index];
  const bool ticked = _ticked.contains(preset);
  auto row = tk::make<tavik::DecorationListItem>(tk::make<tk::Text>(rulePresetLabel(preset, AppLocalizations::of(context))));
  row->leading = tk::make<tavik::GlyphIcon>(rulePresetGlyph(preset));
  row->subtitle = tk::make<_PresetSubtitle>(preset);
  row->selected = ticked;
  if (ticked) row->trailing = tk::make<tavik::SelectionCheck>();
  row->onTap = [this, preset] { toggle(preset); };
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  return tk::make<tk::Padding>(insets.page(), tk::make<tavik::ItemPositionProvider>(
                                                  tavik::itemPositionOf(index, int(rulePresets().size())), row));
}

WidgetRef RulePresetSheetState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto list = tk::make<tavik::TavikListView>(int(rulePresets().size()),
                                             [this](tk::BuildContext& c, int i) { return buildRow(c, i); });
  // The side paddings are zero because buildRow already wraps each row in the page's insets;
  // adding them here would indent the rows twice.
  list->padding = tk::EdgeInsets{0, contentTopPadding(context), 0, tavik::BuildContextExtension::bottomInset(context) + 20};
  auto scaffold = tk::make<Scaffold>(list);
  scaffold->title = t.quickActions();
  // The button appears with the first tick and goes with the last, since each toggle rebuilds the
  // sheet.
  if (!_ticked.empty()) {
    tavik::IconButtonData confirmAction;
    confirmAction.glyph = checkGlyph();
    confirmAction.tooltip = t.confirm();
    confirmAction.onPressed = tavik::ActionRef([this] { confirm(); });
    scaffold->confirmAction = confirmAction;
  }
  return scaffold;
}

}  // namespace ov
