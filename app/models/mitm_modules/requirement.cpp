#include "app/models/mitm_modules/requirement.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

namespace ov {

MitmRequirementEnvironment MitmRequirementEnvironment::current() {
  return MitmRequirementEnvironment{QString(), QLocale().name().replace(u'_', u'-')};
}

std::optional<MitmRequirementValue> MitmRequirementEnvironment::valueOf(const QString& name) const {
  if (name == u"CORE_VERSION") return qint64(6010000);
  if (name == u"SYSTEM") return system;
  if (name == u"SYSTEM_VERSION" || name == u"DEVICE_MODEL" || name == u"DEVICE_NAME") return QString();
  if (name == u"LANGUAGE") return language;
  return std::nullopt;
}

namespace {

struct Unreadable {};

bool isAsciiSpace(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isWordStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isWordChar(QChar c) { return isWordStart(c) || isAsciiDigit(c); }

// Tokens in one pass (outside input: linear in the text's length). The alternatives are tried
// in order, so two-character operators win over their one-character prefixes.
std::optional<QStringList> lex(const QString& text) {
  static const QStringList operators{QStringLiteral("("),  QStringLiteral(")"),  QStringLiteral("&&"),
                                     QStringLiteral("||"), QStringLiteral("=="), QStringLiteral("=>"),
                                     QStringLiteral(">="), QStringLiteral("=<"), QStringLiteral("<="),
                                     QStringLiteral("!="), QStringLiteral("<>"), QStringLiteral("="),
                                     QStringLiteral(">"),  QStringLiteral("<"),  QStringLiteral("!")};
  QStringList out;
  const qsizetype n = text.size();
  qsizetype at = 0;
  while (true) {
    qsizetype i = at;
    while (i < n && isAsciiSpace(text[i])) ++i;
    if (i >= n) break;
    const QStringView rest = QStringView(text).mid(i);
    qsizetype length = 0;
    for (const QString& op : operators)
      if (rest.startsWith(op)) {
        length = op.size();
        break;
      }
    if (length == 0 && (rest[0] == u'\'' || rest[0] == u'"')) {
      const qsizetype close = rest.indexOf(rest[0], 1);
      if (close > 0) length = close + 1;
    }
    if (length == 0 && isWordStart(rest[0])) {
      length = 1;
      while (length < rest.size() && isWordChar(rest[length])) ++length;
    }
    if (length == 0) {
      qsizetype k = rest[0] == u'-' ? 1 : 0;
      const qsizetype digits = k;
      while (k < rest.size() && isAsciiDigit(rest[k])) ++k;
      if (k > digits) {
        if (k + 1 < rest.size() && rest[k] == u'.' && isAsciiDigit(rest[k + 1])) {
          k += 2;
          while (k < rest.size() && isAsciiDigit(rest[k])) ++k;
        }
        length = k;
      }
    }
    if (length == 0) {
      if (!rest.trimmed().isEmpty()) return std::nullopt;
      break;
    }
    out.append(rest.left(length).toString());
    at = i + length;
  }
  return out;
}

QString textOf(const MitmRequirementValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* i = std::get_if<qint64>(&v)) return QString::number(*i);
  const double d = std::get<double>(v);
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  QString out = QString::fromLatin1(buf, r.ptr - buf);
  if (!out.contains(u'.') && !out.contains(u'e')) out += QStringLiteral(".0");
  return out;
}

bool isNumber(const MitmRequirementValue& v) { return !std::holds_alternative<QString>(v); }
double asDouble(const MitmRequirementValue& v) {
  if (const auto* i = std::get_if<qint64>(&v)) return double(*i);
  return std::get<double>(v);
}

// A wildcard pattern ("*" any run, "?" one character) as an anchored expression.
QString wildcardExpression(const QString& pattern) {
  QString escaped = QRegularExpression::escape(pattern);
  escaped.replace(QStringLiteral("\\*"), QStringLiteral(".*")).replace(QStringLiteral("\\?"), QStringLiteral("."));
  return u'^' + escaped + u'$';
}

bool wholeMatch(const QString& expression, const QString& text, bool dotAll) {
  QRegularExpression re(expression, dotAll ? QRegularExpression::DotMatchesEverythingOption
                                           : QRegularExpression::NoPatternOption);
  if (!re.isValid()) throw Unreadable{};
  return re.match(text).hasMatch();
}

bool compare(const MitmRequirementValue& left, const QString& op, const MitmRequirementValue& right) {
  const bool eq = op == u"=" || op == u"==";
  const bool ne = op == u"!=" || op == u"<>";
  const bool ge = op == u">=" || op == u"=>";
  const bool le = op == u"<=" || op == u"=<";
  if (isNumber(left) && isNumber(right)) {
    if (!(eq || ne || ge || le || op == u">" || op == u"<")) throw Unreadable{};
    const auto* li = std::get_if<qint64>(&left);
    const auto* ri = std::get_if<qint64>(&right);
    if (li && ri) {
      if (eq) return *li == *ri;
      if (ne) return *li != *ri;
      if (ge) return *li >= *ri;
      if (le) return *li <= *ri;
      return op == u">" ? *li > *ri : *li < *ri;
    }
    const double l = asDouble(left), r = asDouble(right);
    if (eq) return l == r;
    if (ne) return !(l == r);
    if (ge) return l >= r;
    if (le) return l <= r;
    return op == u">" ? l > r : l < r;
  }
  const QString l = textOf(left), r = textOf(right);
  if (eq) return l == r;
  if (ne) return l != r;
  const int order = QString::compare(l, r, Qt::CaseSensitive);
  if (ge) return order >= 0;
  if (le) return order <= 0;
  if (op == u">") return order > 0;
  if (op == u"<") return order < 0;
  if (op == u"BEGINSWITH") return l.startsWith(r);
  if (op == u"CONTAINS") return l.contains(r);
  if (op == u"ENDSWITH") return l.endsWith(r);
  if (op == u"LIKE") return wholeMatch(wildcardExpression(r), l, true);
  if (op == u"MATCHES") return wholeMatch(QStringLiteral("^(?:") + r + QStringLiteral(")$"), l, false);
  throw Unreadable{};
}

// Recursive descent that evaluates while it reads; every part is read (no short-circuit).
class Reader {
 public:
  Reader(QStringList tokens, const MitmRequirementEnvironment& env) : _tokens(std::move(tokens)), _env(env) {}

  bool atEnd() const { return _at >= _tokens.size(); }

  bool orExpression() {
    bool value = andExpression();
    while (take({QStringLiteral("||"), QStringLiteral("OR")})) value = andExpression() || value;
    return value;
  }

 private:
  bool andExpression() {
    bool value = unary();
    while (take({QStringLiteral("&&"), QStringLiteral("AND")})) value = unary() && value;
    return value;
  }

  bool unary() {
    // Outside input: nesting is bounded so that no text can exhaust the stack.
    if (++_depth > kMaxDepth) throw Unreadable{};
    const bool value = unaryBody();
    --_depth;
    return value;
  }

  bool unaryBody() {
    if (take({QStringLiteral("!"), QStringLiteral("NOT")})) return !unary();
    if (take({QStringLiteral("(")})) {
      const bool value = orExpression();
      if (!take({QStringLiteral(")")})) throw Unreadable{};
      return value;
    }
    const MitmRequirementValue left = operand(next());
    static const QStringList comparators{
        QStringLiteral("="),        QStringLiteral("=="),       QStringLiteral(">="),      QStringLiteral("=>"),
        QStringLiteral("<="),       QStringLiteral("=<"),       QStringLiteral(">"),       QStringLiteral("<"),
        QStringLiteral("!="),       QStringLiteral("<>"),       QStringLiteral("BEGINSWITH"), QStringLiteral("CONTAINS"),
        QStringLiteral("ENDSWITH"), QStringLiteral("LIKE"),     QStringLiteral("MATCHES")};
    const QString op = next().toUpper();
    if (!comparators.contains(op)) throw Unreadable{};
    const MitmRequirementValue right = operand(next());
    return compare(left, op, right);
  }

  MitmRequirementValue operand(const QString& token) const {
    if (token.size() >= 2 && (token[0] == u'\'' || token[0] == u'"') && token.back() == token[0])
      return token.mid(1, token.size() - 2);
    static const QRegularExpression integer(QStringLiteral("^-?\\d+$"));
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    if (integer.match(token).hasMatch()) {
      bool ok = false;
      const qint64 i = token.toLongLong(&ok);
      if (ok) return i;
      return token.toDouble();
    }
    if (decimal.match(token).hasMatch()) return token.toDouble();
    if (token == u"NaN") return std::numeric_limits<double>::quiet_NaN();
    if (token == u"Infinity") return std::numeric_limits<double>::infinity();
    if (auto v = _env.valueOf(token)) return *v;
    throw Unreadable{};
  }

  bool take(std::initializer_list<QString> keywords) {
    if (atEnd()) return false;
    const QString upper = _tokens[_at].toUpper();
    for (const QString& k : keywords)
      if (upper == k) {
        ++_at;
        return true;
      }
    return false;
  }

  QString next() {
    if (atEnd()) throw Unreadable{};
    return _tokens[_at++];
  }

  QStringList _tokens;
  qsizetype _at = 0;
  int _depth = 0;
  static constexpr int kMaxDepth = 256;
  const MitmRequirementEnvironment& _env;
};

}  // namespace

std::optional<bool> evaluateMitmRequirement(const QString& text, const MitmRequirementEnvironment& environment) {
  const auto tokens = lex(text.trimmed());
  if (!tokens || tokens->isEmpty()) return std::nullopt;
  try {
    Reader reader(*tokens, environment);
    const bool value = reader.orExpression();
    if (!reader.atEnd()) return std::nullopt;
    return value;
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

}  // namespace ov
