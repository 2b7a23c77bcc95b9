#pragma once

// Icon sets: named lists of web icons that the user imports once (from a file or a web address)
// and from which proxy groups take their icons; the icon-set document reader and the matching
// that proposes icons for a group name.

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "app/common/record.h"
#include "app/models/common/date_time_field.h"

namespace ov {

struct IconSetIcon {
  QString name;  // from the document, or taken from the address
  QString url;   // "http" or "https", with a host

  OV_RECORD(IconSetIcon, field("name", &IconSetIcon::name), field("url", &IconSetIcon::url))

  // Both keys required texts; throws JsonReadError.
  static IconSetIcon fromJson(const Json& json);

  // The name without its extension, "_" shown as spaces: "hong_kong.png" reads "hong kong".
  // Made once per record and remembered for it (and its copies) while it lives.
  QString label() const;
};

struct IconSet {
  qint64 id = 0;  // a Snowflake identifier
  QString name;
  QString url;  // where the set was downloaded from; empty for a set imported from a file
  QList<IconSetIcon> icons;
  std::optional<DateTime> lastUpdateTime;  // local time of the import or last refresh
  std::optional<qint64> order;             // place in the user's ordering of sets

  OV_RECORD(IconSet, field("id", &IconSet::id, kNoJson), field("name", &IconSet::name, kNoJson),
            field("url", &IconSet::url, kNoJson), field("icons", &IconSet::icons, kNoJson),
            field("lastUpdateTime", &IconSet::lastUpdateTime, kNoJson), field("order", &IconSet::order, kNoJson))

  // The address of the first icon, or the empty text.
  QString cover() const;
  // "icon_set_" and the id: the key under which the set is marked as updating.
  QString updatingKey() const;
};

// Reads an icon-set document: {"name": text, "icons": [{"url": text, "name": text}, ...]}.
// Skips icons that are not objects, whose address is not an http(s) URL with a host, or whose
// address came before. Throws FormatException: the JSON decoder's message, "Not an icon set",
// or "An icon set without icons".
std::pair<QList<IconSetIcon>, QString> parseIconSet(const QString& text);

// A name that matched a query: its position among the names, the length of its compact form and
// its score (3 exact, 2 the query holds the name, 1 the name holds the query).
struct IconNameMatch {
  qint64 index = 0;
  qint64 length = 0;
  qint64 score = 0;
  OV_RECORD(IconNameMatch, field("index", &IconNameMatch::index), field("length", &IconNameMatch::length),
            field("score", &IconNameMatch::score))
};

struct ScoredIcon {
  IconSetIcon icon;
  qint64 length = 0;
  qint64 score = 0;
  OV_RECORD(ScoredIcon, field("icon", &ScoredIcon::icon), field("length", &ScoredIcon::length),
            field("score", &ScoredIcon::score))
};

// Lower-cased, with everything but ASCII letters and digits removed.
QString compactIconName(const QString& text);

// Plain data in and out, so that it can run in a background worker for large sets.
QList<IconNameMatch> matchIconNames(const QList<QString>& names, const QString& query);
// The matches mapped back to the icons at their positions.
QList<ScoredIcon> scoredBy(const QList<IconSetIcon>& icons, const QList<IconNameMatch>& matches);
QList<ScoredIcon> scoreFor(const QList<IconSetIcon>& icons, const QString& query);
// One entry per address, best score first and then the shortest name, at most 24 icons.
QList<IconSetIcon> rankIconMatches(const QList<ScoredIcon>& scored);

}  // namespace ov
