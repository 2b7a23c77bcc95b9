/*
 * Works out the answers the scripts page acts on from the arguments alone, without changing any
 * stored script. An absent result means accepted for a name check, but nothing to use for decoded
 * text or a changed address.
 */
#include "app/features/scripts/script_edits.h"

#include <QStringDecoder>

#include "app/common/string.h"

namespace ov {

QString scriptStarterText() {
  return QStringLiteral("const main = (config) => {\n  return config;\n}");
}

std::optional<QString> scriptNameIssue(const QString& text, const QList<Script>& scripts,
                                       const std::optional<Script>& except, const AppLocalizations& t) {
  const QString name = text.trimmed();
  if (name.isEmpty()) return t.emptyTip(t.name());
  if (hasLabel(scripts, name, except)) return t.existsTip(t.name());
  return std::nullopt;
}

QString importedScriptName(const QList<Script>& scripts, const QString& fileName, const AppLocalizations& t) {
  return uniqueLabel(scripts, fileStem(fileName), t.script());
}

std::vector<ScriptMenuEntry> scriptMenuEntries(const Script& script, bool updating) {
  if (updating) return {};
  if (script.url) return {ScriptMenuEntry::edit, ScriptMenuEntry::url, ScriptMenuEntry::sync, ScriptMenuEntry::remove};
  return {ScriptMenuEntry::edit, ScriptMenuEntry::remove};
}

std::optional<QString> strictUtf8Text(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end of the bytes an error, instead of keeping it for
  // a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() is lazy and the conversion to QString does the work, so hasError() has to be asked
  // after this line.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QString> changedScriptUrl(const Script& script, const std::optional<QString>& answer) {
  if (!answer) return std::nullopt;
  const QString url = answer->trimmed();
  // A script without an address equals no text, so any answer that is not blank counts as a change
  // for it.
  if (url.isEmpty() || url == script.url) return std::nullopt;
  return url;
}

}  // namespace ov
