// The line forms only Loon plugins use: [Rewrite] lines and their mock answers, conditional
// rewrite programs, triggered scripts, [Remote Rule] lines and [Argument] lines.

#include <QRegularExpression>

#include "app/models/mitm_modules/json_edit.h"
#include "app/models/mitm_modules/loon_rewrite.h"
#include "app/models/mitm_modules/module_parser.h"
#include "app/models/mitm_modules/reader.h"

namespace ov::mitm_reading {

const QRegularExpression& loonConditionalPattern() {
  static const QRegularExpression re = readerPattern("^(request|response)\\s+if\\s");
  return re;
}

const QRegularExpression& loonScriptCallPattern() {
  static const QRegularExpression re = readerPattern("\\bthen\\s+script\\s*\\(");
  return re;
}

const QRegularExpression& loonTriggeredScriptPattern() {
  static const QRegularExpression re = readerPattern(
      "^(?:cron\\s+(\"[^\"]*\"|.+?)|(network-changed|generic))\\s+then\\s+script\\(\\s*(\"[^\"]*\"|[^,\\s)]+)\\s*"
      "(?:,\\s*(\\{.*\\}|\"(?:[^\"\\\\]|\\\\.)*\"|[^)]*?))?\\s*\\)\\s*(?:with\\s+(.*))?$");
  return re;
}

namespace {

// KEY=VALUE pieces ("=" at position 1 or later); none when one is not of that form.
std::optional<OrderedMap<QString, QString>> loonOptions(const QStringList& pieces, bool lowerKeys) {
  OrderedMap<QString, QString> out;
  for (const QString& piece : pieces) {
    const qsizetype eq = piece.indexOf(u'=');
    if (eq < 1) return std::nullopt;
    const QString key = piece.left(eq).trimmed();
    out.insert(lowerKeys ? key.toLower() : key, unquote(piece.mid(eq + 1).trimmed()));
  }
  return out;
}

}  // namespace

void ModuleParser::readLoonRewrite(const QString& line) {
  if ((line.startsWith(u"request") || line.startsWith(u"response")) && readerMatches(loonConditionalPattern(), line)) {
    // A script a program calls counts for consent as a [Script] line does.
    if (readerMatches(loonScriptCallPattern(), line)) _c.scriptDeclarations.append(line);
    return readLoonConditional(line);
  }
  const auto t = tokens(line);
  if (!t || t->size() < 2) return skip();
  const QList<LexToken>& tk = *t;
  const QString p = field(tk[0].text);
  // A placeholder "-" or "_" may stand between the pattern and the kind.
  const qsizetype kindAt = (tk[1].text == u"-" || tk[1].text == u"_") && tk.size() >= 3 ? 2 : 1;
  const QString kind = tk[kindAt].text.toLower();
  const QString rest = line.mid(tk[kindAt].end).trimmed();
  if (const RejectPolicy* r = rejectPolicy(kind)) {
    _c.urlRewrite.append(p + u' ' + QString::fromUtf16(r->rewrite));
    return;
  }
  const auto isRedirect = [](const QString& word) { return word == u"302" || word == u"307" || word == u"header"; };
  // After a placeholder the target is the token after the kind, so the kind is not read twice.
  if (isRedirect(kind) && tk.size() > kindAt + 1) {
    _c.urlRewrite.append(p + u' ' + field(tk[kindAt + 1].text) + u' ' + kind);
    return;
  }
  if (isMitmResourceUrl(tk[1].text) && tk.size() >= 3 && isRedirect(tk[2].text.toLower())) {
    _c.urlRewrite.append(p + u' ' + field(tk[1].text) + u' ' + tk[2].text.toLower());
    return;
  }
  if (kind == u"url") {
    _c.urlRewrite.append(line);
    return;
  }
  if (tk.size() == 2 && !kind.contains(u'-')) {
    _c.urlRewrite.append(p + u' ' + field(tk[1].text));
    return;
  }
  static const QRegularExpression headerKind = readerPattern("^(request-|response-)?(header-(add|del|replace|replace-regex))$");
  static const QRegularExpression jsonKind = readerPattern("^(request|response)-body-json-(add|replace|del)$");
  const auto m = kind.contains(u"header-") ? headerKind.match(kind) : QRegularExpressionMatch();
  if (m.hasMatch()) {
    const QString phase = m.captured(1) == u"response-" ? QStringLiteral("http-response") : QStringLiteral("http-request");
    const QString operation = m.captured(2);
    if (operation == u"header-add") {
      const auto pairs = tokens(rest);
      if (pairs && pairs->size() >= 3) {
        if (pairs->size() % 2 != 0) return skip();
        for (qsizetype i = 0; i < pairs->size(); i += 2)
          _c.headerRewrite.append(phase + u' ' + p + QStringLiteral(" header-add ") + field((*pairs)[i].text) + u' ' +
                                  field((*pairs)[i + 1].text));
        return;
      }
    }
    _c.headerRewrite.append(phase + u' ' + p + u' ' + operation + u' ' + rest);
  } else if (kind == u"request-body-replace-regex" || kind == u"response-body-replace-regex") {
    _c.bodyRewrite.append(QStringLiteral("http-") + kind.section(u'-', 0, 0) + u' ' + p + u' ' + rest);
  } else if (kind == u"request-body-json-jq" || kind == u"response-body-json-jq") {
    _c.bodyRewrite.append(QStringLiteral("http-") + kind.section(u'-', 0, 0) + QStringLiteral("-jq ") + p + u' ' + rest);
  } else if (kind == u"mock-response-body" || kind == u"mock-request-body") {
    readLoonMock(tk[0].text, tk.mid(kindAt + 1), kind == u"mock-request-body");
  } else if (const auto j = kind.contains(u"-body-json-") ? jsonKind.match(kind) : QRegularExpressionMatch(); j.hasMatch()) {
    const auto args = jsonEditArgs(rest);
    const auto program = args ? jsonEditJq(j.captured(2), *args, false) : std::nullopt;
    if (!program) return skip();
    _c.bodyRewrite.append(QStringLiteral("http-") + j.captured(1) + QStringLiteral("-jq ") + p + u' ' + *program);
  } else {
    skip();
  }
}

void ModuleParser::readLoonMock(const QString& urlPattern, const QList<LexToken>& mockTokens, bool request) {
  OrderedMap<QString, QString> options;
  for (const LexToken& t : mockTokens) {
    const qsizetype eq = t.text.indexOf(u'=');
    if (eq >= 1) options.insert(t.text.left(eq).toLower(), t.text.mid(eq + 1));
  }
  const QString dataType = options.value(QStringLiteral("data-type"), QStringLiteral("text")).toLower();
  OrderedMap<QString, QString> params;
  if (const QString* path = options.find(QStringLiteral("data-path"))) {
    params.insert(QStringLiteral("data-type"), QStringLiteral("file"));
    params.insert(QStringLiteral("data"), *path);
  } else if (dataType == u"tiny-gif") {
    params.insert(QStringLiteral("data-type"), QStringLiteral("tiny-gif"));
  } else {
    params.insert(QStringLiteral("data-type"), options.value(QStringLiteral("mock-data-is-base64")) == u"true"
                                                   ? QStringLiteral("base64")
                                                   : QStringLiteral("text"));
    params.insert(QStringLiteral("data"), options.value(QStringLiteral("data")));
  }
  if (const QString* code = options.find(QStringLiteral("status-code"))) params.insert(QStringLiteral("status-code"), *code);
  if (dataType != u"tiny-gif")
    if (const auto media = loonMediaType(dataType)) params.insert(QStringLiteral("header"), QStringLiteral("Content-Type:") + *media);
  addMapLocal(urlPattern, params, std::nullopt, request);
}

void ModuleParser::readLoonConditional(const QString& line) {
  const auto translated = translateLoonRewrite(line);
  const LoonRewrite* r = std::get_if<LoonRewrite>(&translated);
  if (!r) return skip();
  _c.urlRewrite += r->urlRewrites;
  _c.headerRewrite += r->headerRewrites;
  _c.bodyRewrite += r->bodyRewrites;
  for (const LoonMock& m : r->mocks) addMapLocal(m.pattern, m.params, m.head, false);
  for (const LoonMock& m : r->requestMocks) addMapLocal(m.pattern, m.params, m.head, true);
  for (const LoonScript& s : r->scripts) {
    if (s.fields.value(QStringLiteral("enable")).toLower() == u"false") {
      skip();
      continue;
    }
    OrderedMap<QString, QString> fields, options;
    for (const char* key : {"type", "pattern", "request-head", "response-head"})
      if (const QString* v = s.fields.find(QString::fromLatin1(key))) fields.insert(QString::fromLatin1(key), *v);
    for (const char* key : {"requires-body", "binary-body-mode"})
      if (const QString* v = s.fields.find(QString::fromLatin1(key))) options.insert(QString::fromLatin1(key), *v);
    options.insert(QStringLiteral("timeout"), s.fields.value(QStringLiteral("timeout"), QStringLiteral("20")));
    if (const QString* a = s.fields.find(QStringLiteral("argument"))) options.insert(QStringLiteral("argument"), *a);
    addScript(s.tag, s.path, fields, options);
  }
}

void ModuleParser::readLoonTriggeredScript(const QRegularExpressionMatch& match, const QString& writtenLine) {
  const auto options = loonOptions(splitArguments(match.captured(5)), false);
  if (!options) return skip();
  if (options->value(QStringLiteral("enable")).toLower() == u"false") return skip();
  std::optional<QString> object;
  static const QRegularExpression braces = readerPattern("^\\{(.*)\\}$");
  // The written line is matched again only when substitution changed it.
  const QString written = (writtenLine == match.captured(0) ? match : loonTriggeredScriptPattern().match(writtenLine))
                              .captured(4)
                              .trimmed();
  if (const auto b = braces.match(written); b.hasMatch()) {
    QStringList pieces;
    for (const QString& piece : b.captured(1).split(u',')) pieces.append(piece.trimmed().remove(u'$'));
    object = objectArgument(u'[' + pieces.join(u',') + u']');
  }
  OrderedMap<QString, QString> fields;
  if (match.capturedLength(1) > 0) {
    fields.insert(QStringLiteral("type"), QStringLiteral("cron"));
    fields.insert(QStringLiteral("cronexp"), unquote(match.captured(1)));
  } else if (match.captured(2) == u"generic") {
    fields.insert(QStringLiteral("type"), QStringLiteral("generic"));
  } else {
    fields.insert(QStringLiteral("type"), QStringLiteral("event"));
    fields.insert(QStringLiteral("event-name"), QStringLiteral("network-changed"));
  }
  OrderedMap<QString, QString> scriptOptions;
  scriptOptions.insert(QStringLiteral("timeout"), options->value(QStringLiteral("timeout"), QStringLiteral("300")));
  const QString argument = unquote(match.captured(4).trimmed());
  if (object) scriptOptions.insert(QStringLiteral("argument-json"), *object);
  else if (!argument.isEmpty()) scriptOptions.insert(QStringLiteral("argument"), argument);
  addScript(options->value(QStringLiteral("tag")), unquote(match.captured(3)), fields, scriptOptions);
}

void ModuleParser::readLoonRemoteRule(const QString& sectionName, const QString& line) {
  const QStringList pieces = splitArguments(line);
  if (pieces.isEmpty()) return skip();
  OrderedMap<QString, QString> options;
  for (const QString& piece : pieces.mid(1)) {
    const qsizetype eq = piece.indexOf(u'=');
    if (eq >= 1) options.insert(piece.left(eq).trimmed().toLower(), unquote(piece.mid(eq + 1).trimmed()));
  }
  if (options.value(QStringLiteral("enabled")).toLower() == u"false") return skip();
  const QString& address = pieces.front();
  if (!address.startsWith(u"http://") && !address.startsWith(u"https://")) return skip();
  readRuleSet(sectionName, address, options.value(QStringLiteral("policy"), QStringLiteral("DIRECT")), {}, false);
}

std::optional<MitmModuleArgument> ModuleParser::loonArgument(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 1) return std::nullopt;
  const QString name = line.left(eq).trimmed();
  const QStringList pieces = splitArguments(line.mid(eq + 1));
  if (name.isEmpty() || pieces.isEmpty()) return std::nullopt;
  const QString kind = pieces.front().toLower();
  MitmModuleArgument argument{name, QString(),
                              kind == u"select"   ? MitmModuleArgumentType::select
                              : kind == u"switch" ? MitmModuleArgumentType::toggle
                                                  : MitmModuleArgumentType::input,
                              std::nullopt, false};
  static const QRegularExpression attribute = readerPattern("^(tag|desc|type)\\s*=\\s*(.*)$");
  QStringList values;
  for (const QString& piece : pieces.mid(1)) {
    const auto m = attribute.match(piece);
    if (!m.hasMatch()) {
      values.append(unquote(piece));
    } else if (m.captured(1) == u"tag") {
      const QString label = unquote(m.captured(2).trimmed());
      argument.label = label.isEmpty() ? std::nullopt : std::optional<QString>(label);
    } else if (m.captured(1) == u"type") {
      argument.numeric = m.captured(2).trimmed().toLower() == u"number";
    }
  }
  if (argument.type == MitmModuleArgumentType::toggle) {
    argument.defaultValue = QStringLiteral("false");
    for (const QString& v : values)
      if (v == u"true" || v == u"false") {
        argument.defaultValue = v;
        break;
      }
  } else if (!values.isEmpty()) {
    argument.defaultValue = values.front();
  }
  return argument;
}

}  // namespace ov::mitm_reading
