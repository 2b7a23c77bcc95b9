/*
 * Builds the tools page as one scrolling list of three sections: navigation items, settings and
 * the rest. Settings and navigation state are read through watches held by the states, so a change
 * in a watched value runs the build again. The page's own build decides the order of the sections,
 * the outer padding and whether the developer row exists, while the rows only pair a glyph and a
 * title with the page they open. The language row is the exception: it works on positions in the
 * list of locale choices and writes the chosen locale back to the app settings.
 */
#include "app/features/tools/ui/tools_view.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/rows/glyph_open_row.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/about/ui/about_view.h"
#include "app/features/advanced/ui/advanced_config_view.h"
#include "app/features/backup/ui/backup_and_restore_view.h"
#include "app/features/developer/ui/developer_view.h"
#include "app/features/disclaimer/ui/disclaimer_view.h"
#include "app/features/general/ui/general_view.h"
#include "app/common/ui/page_builders.h"
#include "app/features/hotkey/ui/hotkey_view.h"
#include "app/features/theme/ui/theme_view.h"
#include "app/features/tools/locale_choice.h"
#include "app/common/ui/glyphs/tools_glyphs.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

#include <algorithm>

namespace ov {

namespace {

using tk::WidgetRef;

// Watches the navigation items in a state of its own, so the page's build needs no knowledge of
// them and places this section like the other two.
class ToolsNavigationSectionState final : public tk::State<ToolsNavigationSection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const QList<NavigationItem> items = _watches.watch(context, moreToolsSelectorStateProvider).navigationItems;
    // The page's list counts this section even when it has no rows, so a widget has to be
    // returned; one of zero height takes no room.
    if (items.isEmpty()) return tk::make<tk::SizedBox>(std::nullopt, 0.0);
    std::vector<WidgetRef> rows;
    for (const NavigationItem& item : items)
      rows.push_back(glyphOpenRow(item.glyph, label(item.label), buildNavigationPage(item, context),
                                  item.modes.contains(NavigationItemMode::moreFull)));
    return tavik::generateSection(rows, {.atTop = true, .footer = std::nullopt, .last = false, .title = std::nullopt});
  }

 private:
  // Bound to this state through `this`, which ties the watches made in build to the state's own
  // lifetime.
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ToolsNavigationSection::createState() const {
  return std::make_unique<ToolsNavigationSectionState>();
}

std::unique_ptr<tk::StateBase> ToolsView::createState() const { return std::make_unique<_ToolViewState>(); }

// Taken here rather than in build, which runs again on each change and would hand the list a new
// controller every time.
void _ToolViewState::initState() { _controller = tavik::sheetScrollController(context()); }

WidgetRef _ToolViewState::build(tk::BuildContext& context) {
  // Selects the single flag instead of the whole settings, as nothing else in them affects which
  // rows this page shows.
  const bool developerMode = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.developerMode; });
  const AppLocalizations t = AppLocalizations::of(context);
  std::vector<WidgetRef> other{tk::make<_DisclaimerItem>()};
  // Pushed between the two fixed rows, so the section reads disclaimer, developer, about with the
  // mode on, and disclaimer, about with it off.
  if (developerMode) other.push_back(tk::make<_DeveloperItem>());
  other.push_back(tk::make<_InfoItem>());
  // The order here is the order on the page, and the builder below works out the outer padding
  // from it. A section added at the end must also take over `last = true` from the current one.
  const std::vector<WidgetRef> sections{
      tk::make<ToolsNavigationSection>(),
      tavik::generateSection({tk::make<_LocaleItem>(), tk::make<_ThemeItem>(), tk::make<_HotkeyItem>(), tk::make<_BackupItem>(),
                              tk::make<_AdvancedConfigItem>(), tk::make<_GeneralItem>()},
                             {.atTop = false, .footer = std::nullopt, .last = false, .title = t.settings()}),
      tavik::generateSection(other, {.atTop = false, .footer = std::nullopt, .last = true, .title = t.other()}),
  };
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  const double top = sectionsTopPadding(context);
  const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
  // The builder is kept by the list and called after this function has returned, so it captures
  // its values by copy; references to these locals would dangle.
  auto list = tk::make<tk::ListView>(
      [sections, insets, top, bottom](tk::BuildContext&, int i) -> WidgetRef {
        // With three sections, index 0 gets the top padding, index 1 gets neither and index 2 gets
        // the bottom padding. A bottom inset of 34 gives 50 below the last section.
        const bool first = i == 0, last = i + 1 == int(sections.size());
        return tk::make<tk::Padding>(insets.page(first ? top : 0, last ? bottom : 0), sections[size_t(i)]);
      },
      int(sections.size()), std::nullopt, 64, _controller);
  list->storageKey = tk::valueKey("tools");
  auto scaffold = tk::make<Scaffold>(list);
  scaffold->title = t.tools();
  return scaffold;
}

// The options are plain positions in `localeChoices()`, where 0 is the default choice. The three
// callbacks below turn a position into a choice and back, so they depend on that list keeping its
// order while the app runs.
WidgetRef _LocaleItem::build(tk::BuildContext&) const {
  std::vector<int> indexes;
  for (size_t i = 0; i < localeChoices().size(); ++i) indexes.push_back(int(i));
  auto current = [](StateWatches& watches, const tk::BuildContext& context) {
    // Reading resolves the stored text without rewriting it: a stored locale with an extra country
    // can mark a language as current while the settings keep the fuller text until the user picks
    // an option.
    const LocaleChoice choice =
        currentLocaleChoice(watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.locale; }));
    const auto& choices = localeChoices();
    // The search finds a match because `currentLocaleChoice` returns either none, which sits at
    // position 0, or one of the supported locales the list was filled from. A result from
    // elsewhere would give the list's size, which is no valid position for the label lookup.
    return int(std::find(choices.begin(), choices.end(), choice) - choices.begin());
  };
  auto store = [](ProviderContainer& container, const int& index) {
    // Position 0 turns into no stored locale, which puts the interface back on the system's
    // languages.
    const std::optional<QString> locale = storedLocaleOf(localeChoices()[size_t(index)]);
    // The update receives the settings by value, changes the locale alone and returns them, so the
    // other settings carry over.
    container.notifier(appSettingProvider).update([&locale](AppSettingProps p) {
      p.locale = locale;
      return p;
    });
  };
  auto row = tk::make<ConfigOptionsItem<int>>(
      current, [](const AppLocalizations& t) { return t.language(); }, store, indexes,
      [](const int& index) { return localeChoiceLabel(localeChoices()[size_t(index)]); });
  row->leading = tk::make<tavik::GlyphIcon>(ToolsGlyphs::language());
  return row;
}

// This row and those after it look their title up from the context while building, and hand the
// finished page widget to the shared row helper, which does the opening.
WidgetRef _ThemeItem::build(tk::BuildContext& context) const {
  const QString title = AppLocalizations::of(context).theme();
  return glyphOpenRow(ToolsGlyphs::theme(), title, tk::make<ThemeView>());
}

WidgetRef _HotkeyItem::build(tk::BuildContext& context) const {
  return glyphOpenRow(keyboardGlyph(), AppLocalizations::of(context).hotkeyManagement(), tk::make<HotKeyView>());
}

WidgetRef _BackupItem::build(tk::BuildContext& context) const {
  const QString title = AppLocalizations::of(context).backupAndRestore();
  return glyphOpenRow(ToolsGlyphs::backup(), title, tk::make<BackupAndRestore>());
}

WidgetRef _AdvancedConfigItem::build(tk::BuildContext& context) const {
  return glyphOpenRow(ToolsGlyphs::advanced(), AppLocalizations::of(context).advancedConfig(), tk::make<AdvancedConfigView>());
}

WidgetRef _GeneralItem::build(tk::BuildContext& context) const {
  return glyphOpenRow(ToolsGlyphs::general(), AppLocalizations::of(context).general(), tk::make<GeneralView>());
}

WidgetRef _DisclaimerItem::build(tk::BuildContext& context) const {
  return glyphOpenRow(ToolsGlyphs::disclaimer(), AppLocalizations::of(context).disclaimer(), tk::make<DisclaimerView>());
}

// Does not check developer mode itself; the page's build leaves this row out while the mode is
// off.
WidgetRef _DeveloperItem::build(tk::BuildContext& context) const {
  return glyphOpenRow(ToolsGlyphs::developer(), AppLocalizations::of(context).developerMode(), tk::make<DeveloperView>());
}

WidgetRef _InfoItem::build(tk::BuildContext& context) const {
  return glyphOpenRow(ToolsGlyphs::about(), AppLocalizations::of(context).about(), tk::make<AboutView>());
}

}  // namespace ov
