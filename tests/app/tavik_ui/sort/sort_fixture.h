#pragma once

// What the sortable-list fixtures share: the scopes a sortable row reads and the owner's move.

#include "app/l10n/locale.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/navigation/overlay.h"

#include <vector>

namespace tavik {

// `child` as the one entry of an overlay, as the app's root places it (a lifted row's copy is
// drawn in the overlay); a new child rebuilds the entry.
class OverlayRoot final : public tk::StatefulWidget {
 public:
  explicit OverlayRoot(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class OverlayRootState final : public tk::State<OverlayRoot> {
 public:
  void didUpdateWidget(const tk::Widget&) override { _entry->markNeedsBuild(); }
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{_entry}); }

 private:
  tk::OverlayEntryRef _entry = std::make_shared<tk::OverlayEntry>([this](tk::BuildContext&) { return widget().child; });
};

inline std::unique_ptr<tk::StateBase> OverlayRoot::createState() const { return std::make_unique<OverlayRootState>(); }

// `child` under the English words, the default theme, sort mode `sorting` and an overlay.
inline tk::WidgetRef sortableScope(bool sorting, tk::WidgetRef child) {
  static const UiLocalizationsRef english = std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(
      ov::UiLocalizationsLoader::load(ov::Locale{QStringLiteral("en"), {}, {}}));
  return tk::make<UiLocalizationsScope>(
      english, tk::make<Theme>(ThemeData::create({}), tk::make<SortModeScope>(sorting, tk::make<OverlayRoot>(std::move(child)))));
}

// The owner's answer to a reorder: the entry at `from` moves to `to`.
inline void moveEntry(std::vector<int>& order, int from, int to) {
  const int moved = order[size_t(from)];
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, moved);
}

}  // namespace tavik
