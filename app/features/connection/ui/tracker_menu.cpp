/*
 * Finds the menu actions offered by a page and builds copy entries, singly or for the whole detail
 * menu.
 */
#include "app/features/connection/ui/tracker_menu.h"

#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/features/connection/connection_texts.h"
#include "app/common/ui/app_localizations_scope.h"

namespace ov {

// The pointer leads into the scope's widget, so an action meant for a later tap must be copied out
// of it.
const TrackerMenuActions* TrackerMenuScope::of(const tk::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<TrackerMenuScope>();
  return scope ? &scope->actions : nullptr;
}

tavik::PopupMenuItem copyMenuItem(const QString& label, QString text, std::optional<tavik::PopupMenuSection> section) {
  tavik::PopupMenuItem item;
  item.label = label;
  item.section = std::move(section);
  // The text is copied into the inner task as well, which therefore does not depend on the menu
  // item staying alive.
  item.onTap = [text = std::move(text)] { appRuns().safeRun([text] { return dialogs().copy(text); }); };
  return item;
}

std::vector<tavik::PopupMenuItem> trackerDetailMenuItems(tk::BuildContext& context, const TrackerInfo& info) {
  std::vector<tavik::PopupMenuItem> items;
  for (const CopyMenuEntry& entry : trackerDetailMenuEntries(AppLocalizations::of(context), info))
    items.push_back(copyMenuItem(entry.label, entry.text));
  return items;
}

}  // namespace ov
