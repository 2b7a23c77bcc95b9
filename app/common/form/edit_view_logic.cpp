/*
 * Checks what is typed in the list and map edit dialogs and puts a changed pair in place. Each
 * check returns the first problem it finds, worded from the table, so the order of the tests
 * decides what the user sees. The lists passed in stay unchanged.
 */
#include "app/common/form/edit_view_logic.h"

namespace ov {

QString listSummaryOf(const QList<QString>& items, const AppLocalizations& t) {
  return items.isEmpty() ? t.none() : t.itemsCount(items.size());
}

ListEntryCheck checkListEntry(const QString& text, const QList<QString>& entries, const std::optional<QString>& edited,
                              int maxLength, const std::function<std::optional<QString>(const QString&)>& validator,
                              const AppLocalizations& t) {
  const QString label = t.value();
  const ParsedInput<QString> parsed = parseListInput(text, {}, maxLength);
  if (!parsed.issues.isEmpty()) return {std::nullopt, t.maxLengthTip(label, maxLength)};
  if (parsed.values.isEmpty()) return {std::nullopt, t.emptyTip(label)};
  if (parsed.values.size() > 1) return {std::nullopt, t.singleValueTip(label)};
  const QString value = parsed.values.first();
  // Without an edited value the first test holds for any text, so a new entry is compared with the
  // whole list. When a is edited in the list a, b, then a passes and b is refused.
  if (value != edited && entries.contains(value)) return {std::nullopt, t.existsTip(label)};
  if (validator) {
    // An empty message from the validator counts as acceptance, just like none.
    if (auto message = validator(value); message && !message->isEmpty()) return {std::nullopt, message};
  }
  return {value, std::nullopt};
}

std::optional<MapEntryIssue> mapEntryIssueOf(const QString& key, const QString& value, const QSet<QString>& takenKeys,
                                             const std::optional<QString>& editedKey, bool ignoreKeyCase,
                                             const AppLocalizations& t) {
  const QString k = key.trimmed();
  if (k.isEmpty()) return MapEntryIssue{MapEntryField::key, t.emptyTip(t.key())};
  for (const QString& taken : takenKeys) {
    // Skipped by exact text, so even with ignoreKeyCase the entry Host can be renamed to host.
    if (editedKey && taken == *editedKey) continue;
    if (ignoreKeyCase ? taken.toLower() == k.toLower() : taken == k) return MapEntryIssue{MapEntryField::key, t.existsTip(t.key())};
  }
  if (value.trimmed().isEmpty()) return MapEntryIssue{MapEntryField::value, t.emptyTip(t.value())};
  return std::nullopt;
}

QList<InputPair> replaceMapEntry(const QList<InputPair>& entries, const QString& key, const InputPair& entry) {
  // A key that matches no entry gives back an unchanged copy.
  QList<InputPair> out = entries;
  for (InputPair& e : out)
    if (e.first == key) e = entry;
  return out;
}

}  // namespace ov
