#pragma once

// The decisions of the list and map edit pages: what the settings row says, whether the page
// holds changes, and what is wrong with one typed value or pair.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/input_entries.h"
#include "app/l10n/l10n.h"

namespace ov {

// "None" for an empty list, else "1 item" or "n items".
QString listSummaryOf(const QList<QString>& items, const AppLocalizations& t);

// The single value a text stands for in the entry dialog: the one value `parseListInput` gives
// (trimmed, unquoted; a rule line stays whole), or the problem, in this order: too long, empty,
// more than one value, already in `entries` (unless it is the value being edited), the validator.
struct ListEntryCheck {
  std::optional<QString> value;
  std::optional<QString> issue;
};
ListEntryCheck checkListEntry(const QString& text, const QList<QString>& entries, const std::optional<QString>& edited,
                              int maxLength, const std::function<std::optional<QString>(const QString&)>& validator,
                              const AppLocalizations& t);

enum class MapEntryField { key, value };
struct MapEntryIssue {
  MapEntryField field;
  QString message;
  friend bool operator==(const MapEntryIssue&, const MapEntryIssue&) = default;
};
// Both texts trimmed: an empty key, a key taken by another entry (the edited entry's own key
// excepted; compared lower-cased with `ignoreKeyCase`), an empty value.
std::optional<MapEntryIssue> mapEntryIssueOf(const QString& key, const QString& value, const QSet<QString>& takenKeys,
                                             const std::optional<QString>& editedKey, bool ignoreKeyCase,
                                             const AppLocalizations& t);

// The entry with `key` replaced by `entry`, in place (an entry keeps its place with a new key).
QList<InputPair> replaceMapEntry(const QList<InputPair>& entries, const QString& key, const InputPair& entry);
// The entries whose identity is not selected, in order.
template <class E, class K>
QList<E> entriesWithout(const QList<E>& entries, const QSet<K>& selected, const std::function<K(const E&)>& idOf) {
  QList<E> out;
  for (const E& e : entries)
    if (!selected.contains(idOf(e))) out.append(e);
  return out;
}

}  // namespace ov
