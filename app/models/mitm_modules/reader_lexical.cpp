#include "app/models/mitm_modules/reader_lexical.h"

#include <QCryptographicHash>
#include <QUrl>

#include "app/common/cidr.h"
#include "app/models/mitm_modules/reader.h"

namespace ov::mitm_reading {

QRegularExpression readerPattern(const char* p, QRegularExpression::PatternOptions o) {
  return QRegularExpression(QString::fromLatin1(p), o);
}

bool readerMatches(const QRegularExpression& re, const QString& text) { return re.match(text).hasMatch(); }

bool isCommentLine(const QString& line) {
  return line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(u"//");
}

QString unquote(const QString& text) {
  if (text.size() >= 2 && ((text.front() == u'"' && text.back() == u'"') || (text.front() == u'\'' && text.back() == u'\'')))
    return text.mid(1, text.size() - 2);
  return text;
}

QString quoted(const QString& text) {
  return u'"' + QString(text).replace(u'"', QStringLiteral("\\\"")) + u'"';
}

bool holdsAnyOf(const QString& text, QStringView characters) {
  for (const QChar c : text)
    if (c == u' ' || (c >= u'\t' && c <= u'\r') || characters.contains(c)) return true;
  return false;
}

QString field(const QString& raw) {
  const QString text = mitmOneLine(raw);
  if (text.isEmpty() || holdsAnyOf(text, u"\"")) return quoted(text);
  return text;
}

namespace {

bool isLexBlankOrTab(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::optional<QList<LexToken>> tokens(const QString& text) {
  QList<LexToken> out;
  const qsizetype n = text.size();
  const QStringView all(text);
  qsizetype i = 0;
  while (true) {
    while (i < n && isLexBlankOrTab(text[i])) ++i;
    if (i >= n) break;
    const qsizetype start = i;
    QString token;
    qsizetype plain = i;  // start of the unquoted stretch not yet copied
    while (i < n && !isLexBlankOrTab(text[i])) {
      const QChar c = text[i];
      const bool single = c == u'\'' && (i == start || text[i - 1] == u'=');
      if (c != u'"' && !single) {
        ++i;
        continue;
      }
      token += all.mid(plain, i - plain);
      const QChar quote = c;
      qsizetype run = ++i;  // start of the quoted stretch not yet copied
      while (i < n && text[i] != quote) {
        if (quote == u'"' && text[i] == u'\\' && i + 1 < n && text[i + 1] == u'"') {
          token += all.mid(run, i - run);
          token += u'"';
          i += 2;
          run = i;
          continue;
        }
        ++i;
      }
      if (i >= n) return std::nullopt;
      token += all.mid(run, i - run);
      plain = ++i;
    }
    token += all.mid(plain, i - plain);
    out.append(LexToken{token, i});
  }
  return out;
}

QStringList splitRule(const QString& text, bool nested) {
  QStringList out;
  out.reserve(4);
  bool inQuotes = false;
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"') inQuotes = !inQuotes;
    else if (nested && !inQuotes && c == u'(') ++depth;
    else if (nested && !inQuotes && c == u')') --depth;
    else if (c == u',' && !inQuotes && depth == 0) {
      out.append(QStringView(text).mid(start, i - start).trimmed().toString());
      start = i + 1;
    }
  }
  out.append(QStringView(text).mid(start).trimmed().toString());
  return out;
}

bool isLogicWord(const QString& upper) { return upper == u"AND" || upper == u"OR" || upper == u"NOT"; }

QString ruleHead(const QString& line) {
  const qsizetype comma = line.indexOf(u',');
  return QStringView(line).left(comma < 0 ? line.size() : comma).trimmed().toString().toUpper();
}

QStringList ruleParts(const QString& line) {
  // The head compared in place: every rule line passes here.
  const qsizetype comma = line.indexOf(u',');
  const QStringView head = QStringView(line).left(comma < 0 ? line.size() : comma).trimmed();
  const bool logic = head.compare(u"AND", Qt::CaseInsensitive) == 0 || head.compare(u"OR", Qt::CaseInsensitive) == 0 ||
                     head.compare(u"NOT", Qt::CaseInsensitive) == 0;
  return splitRule(line, logic);
}

std::optional<QStringList> operands(const QString& value) {
  const QString v = value.trimmed();
  if (v.size() < 2 || !v.startsWith(u'(') || !v.endsWith(u')')) return std::nullopt;
  QStringList out;
  for (const QString& f : splitRule(v.mid(1, v.size() - 2), true)) {
    if (f.size() < 2 || !f.startsWith(u'(') || !f.endsWith(u')')) return std::nullopt;
    out.append(f.mid(1, f.size() - 2));
  }
  if (out.isEmpty()) return std::nullopt;
  return out;
}

std::optional<QString> cidr(const QString& text) {
  if (text.contains(u'%')) return std::nullopt;
  const qsizetype slash = text.indexOf(u'/');
  const QString address = slash < 0 ? text : text.left(slash);
  const int width = ipAddressWidth(address);
  if (width == 0) return std::nullopt;
  if (slash < 0) return address + u'/' + QString::number(width);
  bool ok = false;
  const int prefix = text.mid(slash + 1).toInt(&ok);
  if (!ok || prefix < 0 || prefix > width) return std::nullopt;
  return address + u'/' + QString::number(prefix);
}

bool validPorts(const QString& text) {
  static const QRegularExpression ports = readerPattern("^\\d{1,5}(-\\d{1,5})?(/\\d{1,5}(-\\d{1,5})?)*$");
  if (!readerMatches(ports, text)) return false;
  static const QRegularExpression separators = readerPattern("[/-]");
  for (const QString& n : text.split(separators))
    if (n.toInt() > 65535) return false;
  return true;
}

std::optional<QString> portRange(const QString& text) {
  static const QRegularExpression comparison = readerPattern("^(>=|=>|<=|=<|>|<)\\s*(\\d{1,5})$");
  const auto m = comparison.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int n = m.captured(2).toInt();
  if (n > 65535) return std::nullopt;
  const QString op = m.captured(1);
  int low = 0, high = 65535;
  if (op == u">=" || op == u"=>") low = n;
  else if (op == u">") low = n + 1;
  else if (op == u"<=" || op == u"=<") high = n;
  else high = n - 1;
  if (high < low) return std::nullopt;
  return QString::number(low) + u'-' + QString::number(high);
}

QString userAgentHead(const QString& raw) {
  QString out;
  for (const QChar c : raw) {
    if (QStringView(u".+^${}()|[]\\").contains(c)) out += u'\\';
    out += c;
  }
  out.replace(u'*', QStringLiteral("[^\\r\\n]*")).replace(u'?', QStringLiteral("[^\\r\\n]"));
  return QStringLiteral("\\r\\nUser-Agent: ") + out + QStringLiteral("\\r\\n");
}

std::optional<OrderedMap<QString, QString>> scriptParams(const QString& text) {
  QList<QStringView> pieces;
  bool inQuotes = false, inBrackets = false;
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inQuotes) {
      if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'"') ++i;
      else if (c == u'"') inQuotes = false;
      continue;
    }
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'"') inQuotes = true;
    else if (inBrackets) {
      if (c == u']') inBrackets = false;
    } else if (c == u'[') inBrackets = true;
    else if (c == u'(' || c == u'{') ++depth;
    else if ((c == u')' || c == u'}') && depth >= 1) --depth;
    else if (c == u',' && depth == 0) {
      pieces.append(QStringView(text).mid(start, i - start));
      start = i + 1;
    }
  }
  if (inQuotes) return std::nullopt;
  pieces.append(QStringView(text).mid(std::min(start, text.size())));
  OrderedMap<QString, QString> out;
  for (const QStringView piece : pieces) {
    const qsizetype eq = piece.indexOf(u'=');
    if (eq < 1) continue;
    const QString key = piece.left(eq).trimmed().toString().toLower();
    QString value = piece.mid(eq + 1).trimmed().toString();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
      value = value.mid(1, value.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    out.insert(key, value);
  }
  return out;
}

QStringList splitArguments(const QString& text) {
  QStringList out;
  QString current;
  bool inQuotes = false;
  for (const QChar c : text) {
    if (c == u'"') inQuotes = !inQuotes;
    else if (c == u',' && !inQuotes) {
      out.append(current.trimmed());
      current.clear();
      continue;
    }
    current += c;
  }
  out.append(current.trimmed());
  out.removeAll(QString());
  return out;
}

namespace {

QString lexHexDigest(const QString& text, QCryptographicHash::Algorithm algorithm, int digits) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex().left(digits));
}

}  // namespace

QString ruleSetName(const QString& key) { return QStringLiteral("mitm-") + lexHexDigest(key, QCryptographicHash::Sha1, 12); }

QString sha256Hex(const QString& text, int digits) { return lexHexDigest(text, QCryptographicHash::Sha256, digits); }

Json textList(const QList<QString>& items) {
  Json out = Json::array();
  for (const QString& s : items) out.push_back(toUtf8(s));
  return out;
}

QString lastPathSegment(const QString& reference) {
  const QString path = QUrl(reference).path();
  const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : segments.back();
}

namespace {

constexpr RejectPolicy kLexRejectPolicies[] = {
    {u"REJECT", u"reject", u"REJECT"},           {u"REJECT-DROP", u"reject", u"REJECT-DROP"},
    {u"REJECT-NO-DROP", u"reject", u"REJECT"},   {u"REJECT-TINYGIF", u"reject-img", u"REJECT"},
    {u"REJECT-IMG", u"reject-img", u"REJECT"},   {u"REJECT-DICT", u"reject-dict", u"REJECT"},
    {u"REJECT-ARRAY", u"reject-array", u"REJECT"}, {u"REJECT-200", u"reject-200", u"REJECT"},
    {u"REJECT-VIDEO", u"reject-200", u"REJECT"},
};

}  // namespace

const RejectPolicy* rejectPolicy(const QString& policy) {
  for (const RejectPolicy& p : kLexRejectPolicies)
    if (policy.compare(QStringView(p.policy), Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

}  // namespace ov::mitm_reading
