#pragma once

// The decisions of the WebDAV form and of the backup page's remote file row, kept apart from the
// views so that they are tested from tables.

#include <QString>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/dav_props.h"

namespace ov {

enum class WebDavField { uri, user, password };

struct WebDavIssue {
  WebDavField field;
  QString message;
  bool operator==(const WebDavIssue&) const = default;
};

// Limits of the form's fields, in characters.
inline constexpr int kWebDavUriMaxLength = 2048;
inline constexpr int kWebDavUserMaxLength = 128;
inline constexpr int kWebDavPasswordMaxLength = 512;
// The remote file name's limit and the value it resets to.
inline constexpr int kWebDavFileNameMaxLength = 255;
inline constexpr char kDefaultWebDavFileName[] = "backup.zip";

// The first problem of the three texts, in field order: an address that is no web address, an
// empty account, an empty password; none when the form can be stored.
std::optional<WebDavIssue> webDavFormIssue(const QString& uri, const QString& user, const QString& password,
                                           const AppLocalizations& t);

// The settings a valid form stores: the texts as typed, the file name of the settings the form was
// opened on ("backup.zip" when opened empty).
DAVProps webDavPropsFromForm(const QString& uri, const QString& user, const QString& password,
                             const std::optional<DAVProps>& opened);

// The settings with the remote file name `answer`; none stays none, and no answer changes nothing.
std::optional<DAVProps> withRemoteFileName(const std::optional<DAVProps>& settings, const std::optional<QString>& answer);

}  // namespace ov
