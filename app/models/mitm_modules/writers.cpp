#include "app/models/mitm_modules/writers.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "app/models/mitm_modules/reader.h"

namespace ov {

namespace {

// A map-local parameter value: bare, or quoted with inner quotes escaped; line breaks as blanks.
QString paramValue(const QString& raw) {
  static const QRegularExpression needsQuotes(QStringLiteral("[\\s\"]"));
  const QString value = mitmOneLine(raw);
  if (!value.isEmpty() && !needsQuotes.match(value).hasMatch()) return value;
  return u'"' + QString(value).replace(u'"', QStringLiteral("\\\"")) + u'"';
}

bool isSectionHeader(const QString& line, QString* name = nullptr) {
  static const QRegularExpression header(QStringLiteral("^\\[([^\\]]+)\\]$"));
  const auto m = header.match(line.trimmed());
  if (!m.hasMatch()) return false;
  if (name) *name = m.captured(1).trimmed().toLower();
  return true;
}

}  // namespace

QString mitmUrlPattern(const QString& url) {
  qsizetype cut = url.size();
  for (QChar stop : {u'?', u'#'}) {
    const qsizetype at = url.indexOf(stop);
    if (at >= 0 && at < cut) cut = at;
  }
  static const QString special = QStringLiteral(".*+?^${}()|[]\\");
  QString escaped;
  escaped.reserve(cut * 2);
  for (QChar c : QStringView(url).left(cut)) {
    if (special.contains(c)) escaped += u'\\';
    escaped += c;
  }
  return u'^' + escaped + QStringLiteral("(\\?|$)");
}

QString mitmRejectLine(const QString& url) { return mitmField(mitmUrlPattern(url)) + QStringLiteral(" reject"); }

QString mitmMapLocalLine(const QString& url, const QString& contentType, const std::optional<QString>& file, int status) {
  QList<std::pair<QString, QString>> params;
  params.append({QStringLiteral("data-type"), file ? QStringLiteral("file") : QStringLiteral("text")});
  params.append({QStringLiteral("data"), file.value_or(QString())});
  if (status > 200 && status <= 999) params.append({QStringLiteral("status-code"), QString::number(status)});
  if (!contentType.isEmpty()) params.append({QStringLiteral("header"), QStringLiteral("Content-Type:") + contentType});
  QString line = mitmField(mitmUrlPattern(url));
  for (const auto& [key, value] : params) line += u' ' + key + u'=' + paramValue(value);
  return line;
}

std::optional<QString> mitmAddLine(const QString& text, const QString& section, const QString& added) {
  if (isMitmStashOverride(text)) return std::nullopt;
  const QString line = mitmOneLine(added);
  QStringList lines = text.split(u'\n');
  const QString wanted = section.toLower();
  qsizetype header = -1;
  for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
    QString name;
    if (isSectionHeader(lines[i], &name) && name == wanted) header = i;
  }
  if (header < 0) {
    QString head = text;
    while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
    if (!head.isEmpty()) head += QStringLiteral("\n\n");
    return head + u'[' + section + QStringLiteral("]\n") + line + u'\n';
  }
  qsizetype at = header + 1;
  for (qsizetype i = header + 1; i < lines.size() && !isSectionHeader(lines[i]); ++i)
    if (!lines[i].trimmed().isEmpty()) at = i + 1;
  lines.insert(at, line);
  return lines.join(u'\n');
}

QString mitmAttachmentName(const QString& url, const QSet<QString>& taken) {
  const QUrl parsed(url);
  QString base;
  if (parsed.isValid()) {
    const QStringList segments = parsed.path().split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty()) base = segments.back();
  }
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
  base.replace(unsafe, QStringLiteral("_"));
  if (base.isEmpty() || base.startsWith(u'.')) base.prepend(QStringLiteral("response"));
  const qsizetype dot = base.lastIndexOf(u'.');
  const QString extension = dot < 0 ? QString() : base.mid(dot);
  const QString stem = dot < 0 ? base : base.left(dot);
  QString name = base;
  for (int n = 2; taken.contains(name); ++n) name = stem + u'-' + QString::number(n) + extension;
  return name;
}

OrderedMap<QString, QString> mitmAttachments(const MitmModule& module) {
  OrderedMap<QString, QString> out;
  if (module.url) return out;
  for (const auto& [key, file] : module.resources)
    if (!isMitmResourceUrl(key) && !key.startsWith(u"inline:")) out.insert(key, file);
  return out;
}

QString mitmResourceName(const QString& reference, const QByteArray& bytes) {
  const QString path = isMitmResourceUrl(reference) ? QUrl(reference).path() : reference;
  const QString segment = path.section(u'/', -1);
  const qsizetype dot = segment.lastIndexOf(u'.');
  QString extension = dot > 0 ? segment.mid(dot) : QString();
  static const QRegularExpression shortExtension(QStringLiteral("^\\.[A-Za-z0-9]{1,8}$"));
  if (!shortExtension.match(extension).hasMatch()) extension.clear();
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
  return QString::fromLatin1(digest) + extension.toLower();
}

}  // namespace ov
