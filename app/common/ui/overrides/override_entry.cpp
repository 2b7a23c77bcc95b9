/*
 * Builds the row of one overridden key and the sheet that adds more. Both name keys by position
 * and leave the typed work to the shared spec. The provider container is looked up from the build
 * context and captured as a pointer, so the callbacks need no context later.
 */
#include "app/common/ui/overrides/override_entry.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"

namespace ov {

OverrideEntry::OverrideEntry(std::shared_ptr<const OverrideViewSpec> spec, int overrideKey)
    : tk::StatelessWidget(tk::valueKey(overrideKey)), spec(std::move(spec)), overrideKey(overrideKey) {}

tk::WidgetRef OverrideEntry::build(tk::BuildContext&) const {
  return spec->entryRow(overrideKey, tk::make<_RemoveButton>(spec, overrideKey));
}

tk::WidgetRef _RemoveButton::build(tk::BuildContext& context) const {
  return tk::make<EntryButton>(
      [container = &StateScope::containerOf(context), spec = spec, key = overrideKey] { spec->remove(*container, key); }, false);
}

void showOverrideAddSheet(tk::BuildContext& context, std::shared_ptr<const OverrideViewSpec> spec,
                          tavik::ViewGuard::Token opener) {
  const AppLocalizations messages = AppLocalizations::of(context);
  ProviderContainer* container = &StateScope::containerOf(context);
  const QList<int> offered = spec->readAddableKeys(*container);
  // With nothing left to offer, no sheet is shown.
  if (offered.isEmpty()) return;
  QList<SelectionSection<int>> sections;
  for (const OverrideKeyGroup& group : spec->sectionsOf(messages, offered)) {
    sections.append({group.title, group.keys, [spec](tk::BuildContext& c, const int& key) {
                       return spec->keyDescription(key, AppLocalizations::of(c));
                     }});
  }
  // The names use the messages captured here, while the descriptions look them up again from the
  // context they are given.
  auto sheet = tk::make<SelectionSheet<int>>(
      spec->addEntry(messages), sections, [spec, messages](const int& key) { return spec->label(key, messages); },
      [container, spec, opener](const int& key) {
        // The sheet can outlast the page that opened it, so a pick is stored only while the
        // opener's token holds.
        if (opener) spec->add(*container, key);
      });
  sheet->removeOnSelect = true;
  showNestedSheet<bool>(context, [sheet](tk::BuildContext&) -> tk::WidgetRef { return sheet; });
}

}  // namespace ov
