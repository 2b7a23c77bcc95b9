#pragma once

// The scripts page's decisions: the text a new script starts from, the name check, the names of
// imported scripts, the row menu, reading an imported file and a changed address.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "app/l10n/l10n.h"
#include "app/models/script.h"

namespace ov {

// A function `main` that takes the configuration and returns it, on three lines.
QString scriptStarterText();

// Trimmed: empty is refused with the empty tip of "Name", a label that a script other than
// `except` (by id) holds with the exists tip of "Name"; none when accepted.
std::optional<QString> scriptNameIssue(const QString& text, const QList<Script>& scripts,
                                       const std::optional<Script>& except, const AppLocalizations& t);

// A free name for a script imported from `fileName`: the name without its extension, or
// "Script" when that is blank, with a counter when taken.
QString importedScriptName(const QList<Script>& scripts, const QString& fileName, const AppLocalizations& t);

enum class ScriptMenuEntry { edit, url, sync, remove };
// Edit, then URL and Sync for a script with an address, then Delete; nothing at all while the
// script downloads.
std::vector<ScriptMenuEntry> scriptMenuEntries(const Script& script, bool updating);

// The bytes as UTF-8 text; none when any sequence is not valid UTF-8.
std::optional<QString> strictUtf8Text(const QByteArray& bytes);

// The answer of the address dialog as a new address: none when dismissed or the same as now.
std::optional<QString> changedScriptUrl(const Script& script, const std::optional<QString>& answer);

}  // namespace ov
