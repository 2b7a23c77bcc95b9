/*
 * Works out the page's entries, the verdict on a typed agent and the outcome of each change. The
 * functions touch no settings: they return a new list and choice for the caller to store.
 */
#include "app/features/user_agents/user_agent_edits.h"

namespace ov {

QList<QString> visibleUserAgents(const QList<QString>& list, const std::optional<QString>& chosen) {
  QList<QString> out;
  for (const QString& agent : list)
    if (!out.contains(agent)) out.append(agent);
  // For example, [A, B, A] with C chosen gives [A, B, C].
  if (chosen && !out.contains(*chosen)) out.append(*chosen);
  return out;
}

std::optional<QString> userAgentIssue(const QString& text, const QString& initial, const QList<QString>& visible,
                                      const AppLocalizations& t) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return t.emptyTip(t.userAgent());
  // An edit may keep its own text. For an add, initial is empty and exempts nothing, as empty text
  // was refused above.
  if (trimmed != initial && visible.contains(trimmed)) return t.existsTip(t.userAgent());
  return std::nullopt;
}

UserAgentsChange withUserAgentAdded(const QList<QString>& visible, const std::optional<QString>& chosen, const QString& text) {
  QList<QString> list = visible;
  list.append(text);
  return {list, chosen};
}

UserAgentsChange withUserAgentEdited(QList<QString> visible, const std::optional<QString>& chosen, const QString& entry,
                                     const QString& text) {
  if (const qsizetype at = visible.indexOf(entry); at >= 0) visible[at] = text;
  // Compares with the choice as it was before the edit, so an unrelated choice, or none, passes
  // through unchanged.
  return {visible, chosen == entry ? std::optional(text) : chosen};
}

UserAgentsChange withoutUserAgent(QList<QString> visible, const std::optional<QString>& chosen, const QString& entry) {
  visible.removeAll(entry);
  return {visible, chosen == entry ? std::nullopt : chosen};
}

}  // namespace ov
