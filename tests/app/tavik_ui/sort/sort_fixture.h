#pragma once

// What the sortable-list fixtures share: the scopes a sortable row reads and the owner's move.

#include "app/l10n/locale.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"

#include <vector>

namespace tavik {

// `child` under the English words, the default theme and sort mode `sorting`.
inline tk::WidgetRef sortableScope(bool sorting, tk::WidgetRef child) {
  static const UiLocalizationsRef english = std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(
      ov::UiLocalizationsLoader::load(ov::Locale{QStringLiteral("en"), {}, {}}));
  return tk::make<UiLocalizationsScope>(
      english, tk::make<Theme>(ThemeData::create({}), tk::make<SortModeScope>(sorting, std::move(child))));
}

// The owner's answer to a reorder: the entry at `from` moves to `to`.
inline void moveEntry(std::vector<int>& order, int from, int to) {
  const int moved = order[size_t(from)];
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, moved);
}

}  // namespace tavik
