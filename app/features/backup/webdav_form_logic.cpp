/*
 * Checks the typed texts, builds the settings to store and swaps the remote file name, all without
 * shared state; webDavPropsFromForm checks nothing itself, so webDavFormIssue has to come back
 * empty first.
 */
#include "app/features/backup/webdav_form_logic.h"

#include "app/common/string.h"

namespace ov {

std::optional<WebDavIssue> webDavFormIssue(const QString& uri, const QString& user, const QString& password,
                                           const AppLocalizations& t) {
  if (uri.isEmpty() || !isUrl(uri)) return WebDavIssue{WebDavField::uri, t.addressTip()};
  if (user.isEmpty()) return WebDavIssue{WebDavField::user, t.emptyTip(t.account())};
  if (password.isEmpty()) return WebDavIssue{WebDavField::password, t.emptyTip(t.password())};
  return std::nullopt;
}

DAVProps webDavPropsFromForm(const QString& uri, const QString& user, const QString& password,
                             const std::optional<DAVProps>& opened) {
  // Starting from the opened settings keeps what the form does not edit.
  DAVProps props = opened ? opened->withPassword(password) : DAVProps{}.withPassword(password);
  props.uri = uri;
  props.user = user;
  if (!opened) props.fileName = QString::fromLatin1(kDefaultWebDavFileName);
  return props;
}

std::optional<DAVProps> withRemoteFileName(const std::optional<DAVProps>& settings, const std::optional<QString>& answer) {
  // A present but empty answer still replaces the name; only an absent one keeps it.
  if (!settings || !answer) return settings;
  DAVProps next = *settings;
  next.fileName = *answer;
  return next;
}

}  // namespace ov
