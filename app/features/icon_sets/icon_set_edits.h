#pragma once

// The icon sets page's decisions: the row menu, the preview's search, and the options of a set
// (a local set's new name, a remote set's new name and address).

#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "app/common/search.h"
#include "app/l10n/l10n.h"
#include "app/models/common/icon_set.h"

namespace ov {

// A set downloaded from an address; a set from a file has none.
inline bool isRemoteIconSet(const IconSet& set) { return !set.url.isEmpty(); }

enum class IconSetMenuEntry { sync, options, remove };
// Sync for a remote set only, then Options and Delete.
std::vector<IconSetMenuEntry> iconSetMenuEntries(const IconSet& set);

// The icons whose label (the name without its extension, "_" read as a space) holds every term
// of the query, in their stored order; all of them for an empty query.
QList<IconSetIcon> iconsMatching(const QList<IconSetIcon>& icons, const SearchQuery& query);

// A local set's new name: trimmed, a blank one refused with the empty tip of "Name".
std::optional<QString> iconSetNameIssue(const QString& text, const AppLocalizations& t);

// A remote set after its options form: the form's name (the old one when the form's is empty)
// and address. `download`: the address changed, so the set is stored only once the new
// address has downloaded.
struct IconSetOptionsEdit {
  IconSet set;
  bool download = false;
};
IconSetOptionsEdit editedRemoteIconSet(const IconSet& set, const QString& formName, const QString& formUrl);

}  // namespace ov
