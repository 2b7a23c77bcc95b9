#pragma once

// The user agents page's decisions: the entries it shows, the check of a typed agent, and the
// list and choice after an add, an edit, a delete or a move. Every change stores the shown
// entries, so a repeated agent is stored once and a chosen agent missing from the list joins it.

#include <QList>
#include <QString>

#include <optional>

#include "app/l10n/l10n.h"

namespace ov {

inline constexpr int kUserAgentMaxLength = 512;

// The list without repeats (each at its first place), then the choice when it is not in it.
QList<QString> visibleUserAgents(const QList<QString>& list, const std::optional<QString>& chosen);

// On the trimmed text: empty, then taken (another entry of `visible` than `initial`).
std::optional<QString> userAgentIssue(const QString& text, const QString& initial, const QList<QString>& visible,
                                      const AppLocalizations& t);

struct UserAgentsChange {
  QList<QString> list;
  std::optional<QString> chosen;  // none: "Default"
  bool operator==(const UserAgentsChange&) const = default;
};

// `text` is the accepted, trimmed text. The new entry goes last and is not chosen.
UserAgentsChange withUserAgentAdded(const QList<QString>& visible, const std::optional<QString>& chosen, const QString& text);
// In place; the choice follows an edited chosen entry.
UserAgentsChange withUserAgentEdited(QList<QString> visible, const std::optional<QString>& chosen, const QString& entry,
                                     const QString& text);
// Deleting the chosen entry chooses "Default".
UserAgentsChange withoutUserAgent(QList<QString> visible, const std::optional<QString>& chosen, const QString& entry);

}  // namespace ov
