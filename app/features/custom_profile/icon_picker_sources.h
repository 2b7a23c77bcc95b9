#pragma once

// The plain logic of a proxy group's icon picker: its tabs ("Suggested" and one per icon set),
// the tab it opens on, the search over the tabs and the description of the current icon.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/search.h"
#include "app/models/common/icon_set.h"

namespace ov {

// From this many icons of all sets on, names are matched in a background worker.
inline constexpr qsizetype kIconMatchInWorker = 1000;

inline constexpr char kSuggestedIconSourceKey[] = "recommended";

// One tab: "recommended" for the suggested source, otherwise the icon set's id in decimal.
struct IconSource {
  QString key;
  QString title;
  QList<IconSetIcon> icons;
  QList<QString> lowerLabels;  // the icons' labels in lower case, for the search
  bool suggested() const { return key == QLatin1String(kSuggestedIconSourceKey); }
  bool operator==(const IconSource&) const = default;
};

// The icon of an address used before: named after its file, unnamed for an inline image.
IconSetIcon recordIcon(const QString& url);
// The icon's label; `localImage` for an unnamed one.
QString iconLabelOf(const IconSetIcon& icon, const QString& localImage);
// Every icon of every set, set after set.
QList<IconSetIcon> iconsOfSets(const QList<IconSet>& sets);

// The suggested source (the set matches with the scored record icons ranked, then the other
// record icons in record order) when it has icons, then each set that has icons, in set order.
QList<IconSource> iconSourcesOf(const QList<IconSet>& sets, const QList<QString>& recordUrls, const QString& name,
                                const QList<ScoredIcon>& setMatches, const QString& suggestedTitle,
                                const QString& localImage);

// The tab shown while the user has chosen none: the first set holding `value` (the suggested
// source left out), else the first source; none without sources.
std::optional<QString> initialIconSourceKey(const QList<IconSource>& sources, const std::optional<QString>& value);

// Each source's icons matching every term of the query, leaving out addresses an earlier source
// of the search showed; sources left empty are dropped.
QList<IconSource> searchIconSources(const QList<IconSource>& sources, const SearchQuery& query);

struct IconDescription {
  QString title;
  std::optional<QString> subtitle;
  bool operator==(const IconDescription&) const = default;
};
// The current icon: the label and set of the first set's icon at the address; "Local image" for
// an inline image; else the file stem (or the address) and the host.
IconDescription describeIcon(const QString& address, const QList<IconSet>& sets, const QString& localImage);

}  // namespace ov
