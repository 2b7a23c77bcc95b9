#pragma once

// Module lines written from a captured exchange (block its URL, answer it with the captured
// response), a line put under its section of a module text, and the file names of a module's
// attachments and stored resources. Pure text functions; callers do the storing.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/common/ordered_map.h"
#include "app/models/mitm_module.h"

namespace ov {

// "^" + the URL up to its query or fragment, regex-escaped, + "(\?|$)".
QString mitmUrlPattern(const QString& url);
// A [URL Rewrite] line that rejects the URL.
QString mitmRejectLine(const QString& url);
// A [Map Local] line answering the URL with a stored body (`file`) or an empty text; the status
// is written only when above 200 and at most 999, the Content-Type only when not empty.
QString mitmMapLocalLine(const QString& url, const QString& contentType, const std::optional<QString>& file, int status);
// The text with `line` after the last non-blank line of `section` (the section appended when the
// text has none); none for a YAML override, which has no sections.
std::optional<QString> mitmAddLine(const QString& text, const QString& section, const QString& line);
// A plain file name from the URL's last path segment ("response" when it gives none), numbered
// "-2", "-3", ... before its extension while `taken` holds it.
QString mitmAttachmentName(const QString& url, const QSet<QString>& taken);
// The module's own attachments: resources whose key is neither a web address nor "inline:";
// none for a module that has a source URL.
OrderedMap<QString, QString> mitmAttachments(const MitmModule& module);
// 32 hex digits of the SHA-256 of the bytes and the reference's short alphanumeric extension,
// lower-cased: equal contents share one stored file.
QString mitmResourceName(const QString& reference, const QByteArray& bytes);

}  // namespace ov
