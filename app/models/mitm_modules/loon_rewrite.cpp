#include "app/models/mitm_modules/loon_rewrite.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/common/json.h"
#include "app/models/mitm_modules/json_edit.h"
#include "app/models/mitm_modules/reader_lexical.h"

namespace ov {

namespace {

// Raised inside one translation only; translateLoonRewrite turns both into failure values.
struct LoonUnreadable {};
struct LoonUnsupported {};

enum class LoonKind { word, symbol, string, regex, number, json, variable };

struct LoonToken {
  LoonKind kind;
  QString text;
  QString flags;  // regular expressions only: a run of i, m, s
  bool isSymbol(QStringView s) const { return kind == LoonKind::symbol && text == s; }
  bool isWord(QStringView w) const { return kind == LoonKind::word && text == w; }
};

QString loonField(const QString& text) { return mitm_reading::field(text); }

// Parentheses and lists nest only so deep: module lines come from outside.
constexpr int kLoonMaxNesting = 64;

bool isLoonWordStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool isLoonWordChar(QChar c) { return isLoonWordStart(c) || (c >= u'0' && c <= u'9') || c == u'.'; }
bool isLoonDigit(QChar c) { return c >= u'0' && c <= u'9'; }

std::optional<QList<LoonToken>> lexLoon(const QString& line) {
  static const QStringView kSymbols[] = {u"==", u"~=", u"&&", u"||", u"(", u")", u",", u"[", u"]", u"|", u"="};
  QList<LoonToken> out;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = line[i];
    if (c == u' ' || c == u'\t') {
      ++i;
    } else if (c == u'$' && i + 1 < n && line[i + 1] == u'{') {
      const qsizetype close = line.indexOf(u'}', i + 2);
      if (close < 0) return std::nullopt;
      out.append({LoonKind::variable, line.mid(i + 2, close - i - 2), {}});
      i = close + 1;
    } else if (c == u'"') {
      QString text;
      ++i;
      while (i < n && line[i] != u'"') {
        if (line[i] == u'\\') {
          if (++i >= n) return std::nullopt;
          const QChar e = line[i];
          text += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e == u't' ? QChar(u'\t') : e;
        } else {
          text += line[i];
        }
        ++i;
      }
      if (i >= n) return std::nullopt;
      ++i;
      out.append({LoonKind::string, text, {}});
    } else if (c == u'`') {
      QString text;
      ++i;
      while (true) {
        if (i >= n) return std::nullopt;
        if (line[i] == u'`') {
          if (i + 1 < n && line[i + 1] == u'`') {
            text += u'`';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += line[i++];
      }
      out.append({LoonKind::string, text, {}});
    } else if (c == u'/') {
      QString text;
      ++i;
      while (i < n && line[i] != u'/') {
        if (line[i] == u'\\') {
          if (i + 1 >= n) return std::nullopt;
          text += line[i++];
        }
        text += line[i++];
      }
      if (i >= n) return std::nullopt;
      ++i;
      QString flags;
      while (i < n && (line[i] == u'i' || line[i] == u'm' || line[i] == u's')) flags += line[i++];
      out.append({LoonKind::regex, text, flags});
    } else if (c == u'{') {
      int depth = 0;
      bool inString = false;
      const qsizetype start = i;
      for (; i < n; ++i) {
        const QChar d = line[i];
        if (inString) {
          if (d == u'\\') ++i;
          else if (d == u'"') inString = false;
        } else if (d == u'"') {
          inString = true;
        } else if (d == u'{') {
          ++depth;
        } else if (d == u'}' && --depth == 0) {
          break;
        }
      }
      if (i >= n) return std::nullopt;
      ++i;
      out.append({LoonKind::json, line.mid(start, i - start), {}});
    } else if (c == u'-' || isLoonDigit(c)) {
      const qsizetype start = i;
      if (c == u'-') ++i;
      if (i >= n || !isLoonDigit(line[i])) return std::nullopt;
      while (i < n && isLoonDigit(line[i])) ++i;
      if (i + 1 < n && line[i] == u'.' && isLoonDigit(line[i + 1])) {
        ++i;
        while (i < n && isLoonDigit(line[i])) ++i;
      }
      out.append({LoonKind::number, line.mid(start, i - start), {}});
    } else if (isLoonWordStart(c)) {
      const qsizetype start = i;
      while (i < n && isLoonWordChar(line[i])) ++i;
      out.append({LoonKind::word, line.mid(start, i - start), {}});
    } else {
      bool found = false;
      for (QStringView s : kSymbols) {
        if (QStringView(line).mid(i).startsWith(s)) {
          out.append({LoonKind::symbol, s.toString(), {}});
          i += s.size();
          found = true;
          break;
        }
      }
      if (!found) return std::nullopt;
    }
  }
  return out;
}

class LoonTokenReader {
 public:
  explicit LoonTokenReader(QList<LoonToken> tokens) : _tokens(std::move(tokens)) {}
  const LoonToken* peek() const { return _at < _tokens.size() ? &_tokens[_at] : nullptr; }
  const LoonToken& next() {
    if (_at >= _tokens.size()) throw LoonUnreadable{};
    return _tokens[_at++];
  }
  bool takeSymbol(QStringView s) {
    if (const LoonToken* t = peek(); t && t->isSymbol(s)) return ++_at, true;
    return false;
  }
  bool takeWord(QStringView w) {
    if (const LoonToken* t = peek(); t && t->isWord(w)) return ++_at, true;
    return false;
  }
  void expectSymbol(QStringView s) {
    if (!takeSymbol(s)) throw LoonUnreadable{};
  }
  void expectWord(QStringView w) {
    if (!takeWord(w)) throw LoonUnreadable{};
  }

 private:
  QList<LoonToken> _tokens;
  qsizetype _at = 0;
};

enum class LoonField { url, method, status, header };

struct LoonTest {
  LoonField field = LoonField::url;
  QString header;                      // the header name of a header test
  QString urlPattern;                  // URL tests
  std::optional<QString> capture;      // the name given with "as"
  std::optional<QString> literal;      // "=="
  QString valuePattern;                // "~=" on a head field
  std::optional<QString> lookahead;    // combined head tests
  bool response = false;               // the side tested
  bool isUrl() const { return field == LoonField::url && !lookahead; }
};
using LoonGroup = QList<LoonTest>;

QString scopedPattern(const QString& expression, const QString& flags) {
  return flags.isEmpty() ? expression : QStringLiteral("(?") + flags + u':' + expression + u')';
}

// The expression as a pattern for a head value: anchors it holds are kept at the value's ends,
// elsewhere the filler reaches to them.
QString withinValue(QString expression, const QString& flags, const QString& filler) {
  const bool alternates = expression.contains(u'|');
  const bool atStart = !alternates && expression.startsWith(u'^');
  const bool atEnd = !alternates && expression.endsWith(u'$') && !expression.endsWith(QStringLiteral("\\$"));
  if (atStart) expression.remove(0, 1);
  if (atEnd) expression.chop(1);
  return (atStart ? QString() : filler) + QStringLiteral("(?:") + scopedPattern(expression, flags) + u')' +
         (atEnd ? QString() : filler);
}

QString lookaheadOf(const LoonTest& t) {
  if (t.lookahead) return *t.lookahead;
  const QString v = t.literal ? QRegularExpression::escape(*t.literal) : t.valuePattern;
  switch (t.field) {
    case LoonField::method: return QStringLiteral("(?=") + v + QStringLiteral(" )");
    case LoonField::status: return QStringLiteral("(?=\\S+ ") + v + QStringLiteral("(?: |\\r\\n))");
    case LoonField::header:
      return QStringLiteral("(?=[\\s\\S]*\\r\\n(?i:") + QRegularExpression::escape(t.header) + QStringLiteral("): ") + v +
             QStringLiteral("\\r\\n)");
    case LoonField::url: break;
  }
  return {};
}

QString allUrls(const QList<const LoonTest*>& urlTests) {
  QString out = QStringLiteral("^");
  for (const LoonTest* t : urlTests) out += QStringLiteral("(?=[\\s\\S]*?(?:") + t->urlPattern + QStringLiteral("))");
  return out;
}

struct LoonArgument {
  std::optional<LoonToken> token;  // none for a list
  QList<LoonArgument> items;
};

class LoonTranslator {
 public:
  explicit LoonTranslator(QList<LoonToken> tokens) : _reader(std::move(tokens)) {}

  LoonRewrite translate() {
    const LoonToken& phase = _reader.next();
    if (!phase.isWord(u"request") && !phase.isWord(u"response")) throw LoonUnreadable{};
    _response = phase.isWord(u"response");
    _reader.expectWord(u"if");
    condition(orList());
    _reader.expectWord(u"then");
    do action();
    while (_reader.takeSymbol(u"|"));
    if (_reader.peek()) withClause();
    return _out;
  }

 private:
  // ---- Condition ----

  QList<LoonGroup> orList() {
    QList<LoonGroup> groups{andGroup()};
    while (_reader.takeSymbol(u"||")) groups.append(andGroup());
    return groups;
  }

  LoonGroup andGroup() {
    LoonGroup group = item();
    while (_reader.takeSymbol(u"&&")) group += item();
    return group;
  }

  LoonGroup item() {
    if (!_reader.takeSymbol(u"(")) return {test()};
    const Nesting nesting(_nesting);
    const QList<LoonGroup> groups = orList();
    _reader.expectSymbol(u")");
    if (groups.size() == 1) return groups.front();
    return {alternation(groups)};
  }

  LoonTest test() {
    const LoonToken& variable = _reader.next();
    if (variable.kind != LoonKind::variable) throw LoonUnreadable{};
    LoonTest t;
    static const QRegularExpression headerVariable(QStringLiteral("^(request|response)\\.header\\[['\"](.+)['\"]\\]$"));
    if (variable.text == u"url") {
      t.field = LoonField::url;
    } else if (variable.text == u"request.method") {
      t.field = LoonField::method;
    } else if (variable.text == u"response.status") {
      t.field = LoonField::status;
      t.response = true;
    } else if (const auto m = headerVariable.match(variable.text); m.hasMatch()) {
      t.field = LoonField::header;
      t.header = m.captured(2);
      t.response = m.captured(1) == u"response";
    } else if (variable.text.startsWith(u"request.header") || variable.text.startsWith(u"response.header")) {
      throw LoonUnreadable{};
    } else {
      throw LoonUnsupported{};
    }
    if (t.response && !_response) throw LoonUnreadable{};
    const LoonToken& op = _reader.next();
    const LoonToken& value = _reader.next();
    if (op.isSymbol(u"==") &&
        value.kind == (t.field == LoonField::status ? LoonKind::number : LoonKind::string)) {
      t.literal = value.text;
      t.urlPattern = u'^' + QRegularExpression::escape(value.text) + u'$';
    } else if (op.isSymbol(u"~=") && value.kind == LoonKind::regex) {
      t.urlPattern = scopedPattern(value.text, value.flags);
      if (t.field != LoonField::url) {  // head fields only
        const QString filler = t.field == LoonField::method   ? QStringLiteral("[^ ]*")
                               : t.field == LoonField::status ? QStringLiteral("\\d*")
                                                              : QStringLiteral("[^\\r\\n]*");
        t.valuePattern = withinValue(value.text, value.flags, filler);
      }
    } else {
      throw LoonUnreadable{};
    }
    if (_reader.takeWord(u"as")) t.capture = _reader.next().text;
    return t;
  }

  LoonTest alternation(const QList<LoonGroup>& groups) {
    bool allUrl = true, noUrl = true;
    for (const LoonGroup& g : groups)
      for (const LoonTest& t : g) {
        if (t.capture) throw LoonUnsupported{};
        (t.isUrl() ? noUrl : allUrl) = false;
      }
    LoonTest out;
    if (allUrl) {
      QStringList alternatives;
      for (const LoonGroup& g : groups) {
        QList<const LoonTest*> urls;
        for (const LoonTest& t : g) urls.append(&t);
        alternatives.append(QStringLiteral("(?:") + allUrls(urls) + u')');
      }
      out.urlPattern = alternatives.join(u'|');
      return out;
    }
    const bool side = groups.front().front().response;
    for (const LoonGroup& g : groups)
      for (const LoonTest& t : g)
        if (!noUrl || t.response != side) throw LoonUnsupported{};
    QStringList alternatives;
    for (const LoonGroup& g : groups) {
      QString joined;
      for (const LoonTest& t : g) joined += lookaheadOf(t);
      alternatives.append(joined);
    }
    out.field = LoonField::header;
    out.response = side;
    out.lookahead = QStringLiteral("(?:") + alternatives.join(u'|') + u')';
    return out;
  }

  void condition(const QList<LoonGroup>& groups) {
    const LoonGroup tests = groups.size() == 1 ? groups.front() : LoonGroup{alternation(groups)};
    QList<const LoonTest*> urls;
    for (const LoonTest& t : tests)
      if (t.isUrl()) urls.append(&t);
    if (urls.size() > 1)
      for (const LoonTest* t : urls)
        if (t->capture) throw LoonUnsupported{};
    _url = urls.isEmpty() ? QStringLiteral("^") : urls.size() == 1 ? urls.front()->urlPattern : allUrls(urls);
    if (urls.size() == 1) _capture = urls.front()->capture;
    QString request, response;
    for (const LoonTest& t : tests) {
      if (t.isUrl()) continue;
      if (t.capture) throw LoonUnsupported{};
      (t.response ? response : request) += lookaheadOf(t);
    }
    if (!request.isEmpty()) _head = u'^' + request;
    if (!response.isEmpty()) _responseHead = u'^' + response;
  }

  // ---- Actions ----

  LoonArgument argument() {
    if (_reader.takeSymbol(u"[")) {
      const Nesting nesting(_nesting);
      LoonArgument list;
      do list.items.append(argument());
      while (_reader.takeSymbol(u","));
      _reader.expectSymbol(u"]");
      return list;
    }
    const LoonToken& t = _reader.next();
    const bool value = t.kind == LoonKind::string || t.kind == LoonKind::regex || t.kind == LoonKind::number ||
                       t.kind == LoonKind::json || t.isWord(u"true") || t.isWord(u"false") || t.isWord(u"null");
    if (!value) throw LoonUnreadable{};
    return LoonArgument{t, {}};
  }

  void action() {
    const LoonToken& name = _reader.next();
    if (name.kind != LoonKind::word) throw LoonUnreadable{};
    _reader.expectSymbol(u"(");
    QList<LoonArgument> args;
    if (!_reader.takeSymbol(u")")) {
      do args.append(argument());
      while (_reader.takeSymbol(u","));
      _reader.expectSymbol(u")");
    }
    qsizetype lists = 0;
    for (const LoonArgument& a : args) lists += a.token ? 0 : 1;
    if (lists == 0) return one(name.text, args);
    if (lists != args.size()) throw LoonUnreadable{};
    const qsizetype length = args.front().items.size();
    for (const LoonArgument& a : args)
      if (a.items.size() != length) throw LoonUnreadable{};
    for (qsizetype i = 0; i < length; ++i) {
      QList<LoonArgument> at;
      for (const LoonArgument& a : args) at.append(a.items[i]);
      one(name.text, at);
    }
  }

  // ---- Argument kinds ----

  static const LoonToken& tokenOf(const LoonArgument& a) {
    if (!a.token) throw LoonUnreadable{};
    return *a.token;
  }
  static QString text(const LoonArgument& a) {
    const LoonToken& t = tokenOf(a);
    if (t.kind != LoonKind::string) throw LoonUnreadable{};
    return t.text;
  }
  static int status(const LoonArgument& a) {
    const LoonToken& t = tokenOf(a);
    bool ok = false;
    const int value = t.text.toInt(&ok);
    if (t.kind != LoonKind::number || !ok || value < 100 || value > 599) throw LoonUnreadable{};
    return value;
  }
  static QString regex(const LoonArgument& a) {
    const LoonToken& t = tokenOf(a);
    if (t.kind != LoonKind::regex) throw LoonUnreadable{};
    return scopedPattern(t.text, t.flags);
  }
  static bool flag(const LoonArgument& a) {
    const LoonToken& t = tokenOf(a);
    if (!t.isWord(u"true") && !t.isWord(u"false")) throw LoonUnreadable{};
    return t.isWord(u"true");
  }

  // C(x): capture references become "$N" where allowed; elsewhere they cannot be expressed.
  QString withCaptures(const QString& x, bool allowed) const {
    if (!_capture) return x;
    const QString prefix = QStringLiteral("${") + *_capture + u'.';
    if (!x.contains(prefix)) return x;
    if (!allowed) throw LoonUnsupported{};
    // Every "${N.<digits>}" becomes "$<digits>"; any other text stays.
    QString out;
    qsizetype from = 0;
    for (qsizetype at = x.indexOf(prefix); at >= 0; at = x.indexOf(prefix, at + 1)) {
      qsizetype end = at + prefix.size();
      while (end < x.size() && isLoonDigit(x[end])) ++end;
      if (end == at + prefix.size() || end >= x.size() || x[end] != u'}') continue;
      out += QStringView(x).mid(from, at - from);
      out += u'$';
      out += QStringView(x).mid(at + prefix.size(), end - at - prefix.size());
      from = end + 1;
      at = end;
    }
    out += QStringView(x).mid(from);
    return out;
  }

  QString json(const LoonArgument& a) const {
    const LoonToken& t = tokenOf(a);
    if (t.kind == LoonKind::string) return fromUtf8(Json(toUtf8(withCaptures(t.text, false))).dump());
    if (t.kind == LoonKind::number || t.kind == LoonKind::json || t.kind == LoonKind::word) return t.text;
    throw LoonUnreadable{};
  }

  QString phase() const { return _response ? QStringLiteral("http-response") : QStringLiteral("http-request"); }

  QStringList conditions() const {
    QStringList out;
    if (_head) out << QStringLiteral("request-head") << loonField(*_head);
    if (_responseHead) out << QStringLiteral("response-head") << loonField(*_responseHead);
    return out;
  }

  void phaseCheck(const QString& name) const {
    if (name.startsWith(u"response.") != _response) throw LoonUnreadable{};
  }

  void headerLine(const QString& operation, const QList<QString>& values) {
    QStringList line{phase(), loonField(_url)};
    line += conditions();
    line.append(operation);
    for (const QString& v : values) line.append(loonField(withCaptures(v, false)));
    _out.headerRewrites.append(line.join(u' '));
  }

  void jqLine(const QString& program) {
    QStringList line{phase() + QStringLiteral("-jq"), loonField(_url)};
    line += conditions();
    line.append(program);
    _out.bodyRewrites.append(line.join(u' '));
  }

  void jsonAction(const QString& op, const QList<LoonArgument>& args) {
    const auto path = jsonEditPath(text(args[0]));
    if (!path) throw LoonUnreadable{};
    const auto edit = jsonEdit(op, *path, op == u"del" ? QString() : json(args[1]), false);
    if (!edit) throw LoonUnreadable{};
    jqLine(*edit);
  }

  void reject(const QString& name, const QList<LoonArgument>& args) {
    const int code = status(args[0]);
    std::optional<QString> body;
    if (args.size() > 1) {
      if (name != u"reject") throw LoonUnreadable{};
      body = text(args[1]);
    }
    if (code == 200 && !body && _head) {
      const QString kind = name == u"reject_img"     ? QStringLiteral("reject-img")
                           : name == u"reject_dict"  ? QStringLiteral("reject-dict")
                           : name == u"reject_array" ? QStringLiteral("reject-array")
                                                     : QStringLiteral("reject-200");
      _out.urlRewrites.append(QStringList{loonField(_url), loonField(*_head), QStringLiteral("url-and-header"), kind}.join(u' '));
      return;
    }
    OrderedMap<QString, QString> params;
    const QString statusCode = QString::number(code);
    if (name == u"reject_img") {
      params.insert(QStringLiteral("data-type"), QStringLiteral("tiny-gif"));
      params.insert(QStringLiteral("status-code"), statusCode);
    } else if (name == u"reject_dict" || name == u"reject_array") {
      params.insert(QStringLiteral("data-type"), QStringLiteral("text"));
      params.insert(QStringLiteral("data"), name == u"reject_dict" ? QStringLiteral("{}") : QStringLiteral("[]"));
      params.insert(QStringLiteral("status-code"), statusCode);
      params.insert(QStringLiteral("header"), QStringLiteral("Content-Type:application/json"));
    } else {
      params.insert(QStringLiteral("data-type"), QStringLiteral("text"));
      params.insert(QStringLiteral("data"), body.value_or(QString()));
      params.insert(QStringLiteral("status-code"), statusCode);
    }
    _out.mocks.append(LoonMock{_head, params, _url});
  }

  void mock(const QString& name, const QList<LoonArgument>& args, bool request) {
    phaseCheck(name);
    if (!request && _responseHead) throw LoonUnreadable{};
    const QString type = text(args[0]);
    const qsizetype flagAt = request ? 2 : 3;
    const bool base64 = args.size() > flagAt && flag(args[flagAt]);
    OrderedMap<QString, QString> params;
    params.insert(QStringLiteral("data-type"), name.endsWith(u"_file") ? QStringLiteral("file")
                                               : base64               ? QStringLiteral("base64")
                                                                      : QStringLiteral("text"));
    params.insert(QStringLiteral("data"), text(args[1]));
    if (!request && args.size() >= 3) params.insert(QStringLiteral("status-code"), QString::number(status(args[2])));
    if (const auto media = loonMediaType(type)) params.insert(QStringLiteral("header"), QStringLiteral("Content-Type:") + *media);
    (request ? _out.requestMocks : _out.mocks).append(LoonMock{_head, params, _url});
  }

  void script(const QList<LoonArgument>& args) {
    LoonScript s;
    s.path = text(args[0]);
    s.fields.insert(QStringLiteral("type"), phase());
    s.fields.insert(QStringLiteral("pattern"), _url);
    if (_head) s.fields.insert(QStringLiteral("request-head"), *_head);
    if (_responseHead) s.fields.insert(QStringLiteral("response-head"), *_responseHead);
    if (args.size() > 1) {
      const LoonToken& a = tokenOf(args[1]);
      if (a.kind == LoonKind::json) throw LoonUnsupported{};
      if (a.kind != LoonKind::string) throw LoonUnreadable{};
      s.fields.insert(QStringLiteral("argument"), a.text);
    }
    _out.scripts.append(s);
  }

  void one(const QString& name, const QList<LoonArgument>& args) {
    if (_responseHead && !name.startsWith(u"response.") && name != u"script") throw LoonUnsupported{};
    const qsizetype n = args.size();
    const auto arity = [&](qsizetype low, qsizetype high) {
      if (n < low || n > high) throw LoonUnsupported{};
    };
    const qsizetype dot = name.indexOf(u'.');
    const QStringView side = dot < 0 ? QStringView() : QStringView(name).left(dot);
    const QStringView rest = dot < 0 ? QStringView() : QStringView(name).mid(dot + 1);
    const bool sided = side == u"request" || side == u"response";
    if (name == u"url.replace") {
      arity(1, 1);
      const QString to = loonField(withCaptures(text(args[0]), true));
      _out.urlRewrites.append(
          (_head ? QStringList{loonField(_url), loonField(*_head), QStringLiteral("url-and-header"), QStringLiteral("header"), to}
                 : QStringList{loonField(_url), to, QStringLiteral("header")})
              .join(u' '));
    } else if (name == u"redirect") {
      arity(2, 2);
      const int code = status(args[0]);
      if (code != 302 && code != 307) throw LoonUnreadable{};
      const QString to = loonField(withCaptures(text(args[1]), true));
      const QString c = QString::number(code);
      _out.urlRewrites.append((_head ? QStringList{loonField(_url), loonField(*_head), QStringLiteral("url-and-header"), c, to}
                                     : QStringList{loonField(_url), to, c})
                                  .join(u' '));
    } else if (name == u"reject" || name == u"reject_img" || name == u"reject_dict" || name == u"reject_array" ||
               name == u"reject_video") {
      arity(1, 2);
      reject(name, args);
    } else if (sided && rest == u"header.add") {
      arity(2, 2);
      phaseCheck(name);
      headerLine(QStringLiteral("header-add"), {text(args[0]), text(args[1])});
    } else if (sided && rest == u"header.set") {
      arity(2, 2);
      phaseCheck(name);
      const QString header = text(args[0]), value = text(args[1]);
      headerLine(QStringLiteral("header-del"), {header});
      headerLine(QStringLiteral("header-add"), {header, value});
    } else if (sided && rest == u"header.del") {
      arity(1, 1);
      phaseCheck(name);
      headerLine(QStringLiteral("header-del"), {text(args[0])});
    } else if (sided && rest == u"header.replace") {
      arity(3, 3);
      phaseCheck(name);
      headerLine(QStringLiteral("header-replace-regex"), {text(args[0]), regex(args[1]), text(args[2])});
    } else if (sided && rest == u"body.replace") {
      arity(2, 2);
      phaseCheck(name);
      QStringList line{phase(), loonField(_url)};
      line += conditions();
      line << loonField(regex(args[0])) << loonField(withCaptures(text(args[1]), false));
      _out.bodyRewrites.append(line.join(u' '));
    } else if (sided && (rest == u"json.add" || rest == u"json.replace")) {
      arity(2, 2);
      phaseCheck(name);
      jsonAction(rest == u"json.add" ? QStringLiteral("add") : QStringLiteral("replace"), args);
    } else if (sided && rest == u"json.delete") {
      arity(1, 1);
      phaseCheck(name);
      jsonAction(QStringLiteral("del"), args);
    } else if (sided && rest == u"json.jq") {
      arity(1, 1);
      phaseCheck(name);
      jqLine(text(args[0]));
    } else if (name == u"response.body.mock" || name == u"response.body.mock_file") {
      arity(2, 4);
      mock(name, args, false);
    } else if (name == u"request.body.mock" || name == u"request.body.mock_file") {
      arity(2, 3);
      mock(name, args, true);
    } else if (name == u"script") {
      arity(1, 2);
      script(args);
    } else {
      throw LoonUnsupported{};
    }
  }

  // ---- Script options ----

  void withClause() {
    _reader.expectWord(u"with");
    OrderedMap<QString, QString> options;
    do {
      const LoonToken& key = _reader.next();
      if (key.kind != LoonKind::word) throw LoonUnreadable{};
      _reader.expectSymbol(u"=");
      const LoonToken& value = _reader.next();
      if (value.kind == LoonKind::symbol) throw LoonUnreadable{};
      options.insert(key.text, value.text);
    } while (_reader.takeSymbol(u","));
    if (_reader.peek() || _out.scripts.isEmpty()) throw LoonUnreadable{};
    // Several script records (list arguments) all take the options.
    for (LoonScript& s : _out.scripts) {
      s.tag = options.value(QStringLiteral("tag"));
      for (const auto& [from, to] : {std::pair{"requires_body", "requires-body"},
                                     std::pair{"binary_body_mode", "binary-body-mode"},
                                     std::pair{"timeout", "timeout"}, std::pair{"enable", "enable"}})
        if (const QString* v = options.find(QString::fromLatin1(from))) s.fields.insert(QString::fromLatin1(to), *v);
    }
  }

  struct Nesting {
    explicit Nesting(int& depth) : _depth(depth) {
      if (++_depth > kLoonMaxNesting) throw LoonUnreadable{};
    }
    ~Nesting() { --_depth; }
    int& _depth;
  };

  LoonTokenReader _reader;
  int _nesting = 0;
  bool _response = false;
  QString _url;
  std::optional<QString> _head;
  std::optional<QString> _responseHead;
  std::optional<QString> _capture;
  LoonRewrite _out;
};

}  // namespace

std::variant<LoonRewrite, LoonRewriteFailure> translateLoonRewrite(const QString& line) {
  auto tokens = lexLoon(line);
  if (!tokens) return LoonRewriteFailure::unreadable;
  try {
    return LoonTranslator(std::move(*tokens)).translate();
  } catch (const LoonUnsupported&) {
    return LoonRewriteFailure::unsupported;
  } catch (const LoonUnreadable&) {
    return LoonRewriteFailure::unreadable;
  }
}

std::optional<QString> loonMediaType(const QString& type) {
  static const std::pair<QStringView, QStringView> kTypes[] = {
      {u"text", u"text/plain; charset=utf-8"},
      {u"plain", u"text/plain; charset=utf-8"},
      {u"json", u"application/json"},
      {u"html", u"text/html; charset=utf-8"},
      {u"javascript", u"application/javascript"},
      {u"css", u"text/css"},
      {u"xml", u"application/xml"},
      {u"text/event-stream", u"text/event-stream"},
      {u"form-data", u"multipart/form-data"},
      {u"png", u"image/png"},
      {u"jpg", u"image/jpeg"},
      {u"jpeg", u"image/jpeg"},
      {u"gif", u"image/gif"},
      {u"tiff", u"image/tiff"},
      {u"svg", u"image/svg+xml"},
      {u"mp4", u"video/mp4"},
  };
  const QString lower = type.toLower();
  for (const auto& [name, media] : kTypes)
    if (lower == name) return media.toString();
  return std::nullopt;
}

}  // namespace ov
