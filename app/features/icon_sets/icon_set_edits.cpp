/*
 * Plain decisions behind the icon sets page: which menu entries, icons and names it gets, computed
 * from the arguments alone. Nothing is stored or downloaded here; the caller acts on the results.
 */
#include "app/features/icon_sets/icon_set_edits.h"

namespace ov {

std::vector<IconSetMenuEntry> iconSetMenuEntries(const IconSet& set) {
  if (isRemoteIconSet(set)) return {IconSetMenuEntry::sync, IconSetMenuEntry::options, IconSetMenuEntry::remove};
  return {IconSetMenuEntry::options, IconSetMenuEntry::remove};
}

QList<IconSetIcon> iconsMatching(const QList<IconSetIcon>& icons, const SearchQuery& query) {
  if (query.isEmpty()) return icons;
  QList<IconSetIcon> out;
  for (const IconSetIcon& icon : icons)
    if (query.matchesText(icon.label().toLower())) out.append(icon);
  return out;
}

std::optional<QString> iconSetNameIssue(const QString& text, const AppLocalizations& t) {
  if (text.trimmed().isEmpty()) return t.emptyTip(t.name());
  return std::nullopt;
}

IconSetOptionsEdit editedRemoteIconSet(const IconSet& set, const QString& formName, const QString& formUrl) {
  IconSetOptionsEdit edit{set, false};
  const QString name = formName.trimmed();
  if (!name.isEmpty()) edit.set.name = name;
  const QString url = formUrl.trimmed();
  // Both sides are compared after the form's text is trimmed, so a stored "a" and a typed " a "
  // give false and only the name changes.
  edit.download = url != set.url;
  edit.set.url = url;
  return edit;
}

}  // namespace ov
