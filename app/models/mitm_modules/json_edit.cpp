#include "app/models/mitm_modules/json_edit.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/common/json.h"

namespace ov {

namespace {

QString jsonString(const QString& text) { return fromUtf8(Json(toUtf8(text)).dump()); }

// A value argument as compact JSON: JSON as it stands, a quoted text unquoted (with "\xHH" and
// escaped quotes resolved), anything else as a string.
QString literal(const QString& text) {
  const std::string utf8 = toUtf8(text);
  if (Json::accept(utf8)) return fromUtf8(Json::parse(utf8).dump());
  if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front()) {
    const QChar quote = text.front();
    QString inner = text.mid(1, text.size() - 2);
    static const QRegularExpression hex(QStringLiteral("\\\\x([0-9A-Fa-f]{2})"));
    QString decoded;
    qsizetype from = 0;
    for (auto it = hex.globalMatch(inner); it.hasNext();) {
      const auto m = it.next();
      decoded += QStringView(inner).mid(from, m.capturedStart() - from);
      decoded += QChar(m.captured(1).toUShort(nullptr, 16));
      from = m.capturedEnd();
    }
    decoded += QStringView(inner).mid(from);
    decoded.replace(QString(u'\\') + quote, QString(quote));
    return jsonString(decoded);
  }
  return jsonString(text);
}

}  // namespace

std::optional<QString> jsonEditPath(const QString& text) {
  static const QRegularExpression segmentPattern(QStringLiteral("^([^\\[\\]]*)((?:\\[\\d+\\])*)$"));
  static const QRegularExpression plainKey(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  QString out;
  for (const QString& segment : text.split(u'.')) {
    const auto m = segmentPattern.match(segment);
    if (!m.hasMatch()) return std::nullopt;
    const QString key = m.captured(1);
    if (!key.isEmpty()) out += u'.' + (plainKey.match(key).hasMatch() ? key : jsonString(key));
    out += m.captured(2);
  }
  if (out.isEmpty()) return QStringLiteral(".");
  if (!out.startsWith(u'.')) out.prepend(u'.');
  return out;
}

std::optional<QString> jsonEdit(const QString& op, const QString& p, const QString& v, bool stash) {
  static const QString kHoldsSomething = QStringLiteral(". != null and . != false");
  if (op == u"add")
    return stash ? QStringLiteral("if %1 == null then %1 = %2 else . end").arg(p, v) : p + QStringLiteral(" = ") + v;
  if (op == u"replace")
    return stash ? QStringLiteral("if (%1 | %3) then %1 = %2 else . end").arg(p, v, kHoldsSomething)
                 : QStringLiteral("if %1 != null then %1 = %2 else . end").arg(p, v);
  if (op == u"del")
    return stash ? QStringLiteral("if (%1 | %2) then del(%1) else . end").arg(p, kHoldsSomething)
                 : QStringLiteral("del(") + p + u')';
  return std::nullopt;
}

std::optional<QList<QString>> jsonEditArgs(const QString& text) {
  QList<QString> out;
  QString current;
  bool inString = false;
  int depth = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inString) {
      current += c;
      if (c == u'\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == u'"') {
        inString = false;
      }
      continue;
    }
    if ((c == u' ' || c == u'\t') && depth == 0) {
      if (!current.isEmpty()) out.append(current);
      current.clear();
      continue;
    }
    current += c;
    if (c == u'"') inString = true;
    else if (c == u'{' || c == u'[') ++depth;
    else if (c == u'}' || c == u']') --depth;
  }
  if (inString || depth != 0) return std::nullopt;
  if (!current.isEmpty()) out.append(current);
  return out;
}

std::optional<QString> jsonEditJq(const QString& op, const QList<QString>& arguments, bool stash) {
  if (arguments.isEmpty()) return std::nullopt;
  const bool pairs = op == u"add" || op == u"replace";
  if (!pairs && op != u"del") return std::nullopt;
  if (pairs && arguments.size() % 2 != 0) return std::nullopt;
  if (!pairs && !stash) {
    QStringList paths;
    for (const QString& a : arguments) {
      const auto p = jsonEditPath(a);
      if (!p) return std::nullopt;
      paths.append(*p);
    }
    return QStringLiteral("del(") + paths.join(QStringLiteral(", ")) + u')';
  }
  QStringList edits;
  const qsizetype step = pairs ? 2 : 1;
  for (qsizetype i = 0; i < arguments.size(); i += step) {
    const auto p = jsonEditPath(arguments[i]);
    if (!p) return std::nullopt;
    const auto e = jsonEdit(op, *p, pairs ? literal(arguments[i + 1]) : QString(), stash);
    if (!e) return std::nullopt;
    edits.append(*e);
  }
  return edits.join(QStringLiteral(" | "));
}

}  // namespace ov
