#pragma once

// JSON edits named by other clients' module formats (add, replace or delete a value at a dotted
// path) as one jq program for the core's JSON body rewrites. The guarded ("stash") form adds only
// where the path holds nothing and replaces or deletes only where it holds something other than
// null and false. Pure; nothing is reported: what cannot be used gives none.

#include <QList>
#include <QString>
#include <optional>

namespace ov {

// Arguments at blanks and tabs outside double-quoted strings, braces and brackets; quotes stay
// part of an argument. None when a string, brace or bracket is left open (or closed too often).
std::optional<QList<QString>> jsonEditArgs(const QString& text);

// `op` "add" or "replace" with (path, value) pairs, or "del" with paths. None when the arguments
// do not fit, a path is malformed or the op is unknown.
std::optional<QString> jsonEditJq(const QString& op, const QList<QString>& arguments, bool stash);

// A dotted path ("data.list[0].name") as a jq path; none when malformed.
std::optional<QString> jsonEditPath(const QString& text);
// One edit on a jq path and a JSON value text (ignored for "del"); none for an unknown op.
std::optional<QString> jsonEdit(const QString& op, const QString& path, const QString& value, bool stash);

}  // namespace ov
