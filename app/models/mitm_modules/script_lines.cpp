// The [Script], [Map Local] and [IP Rewrite] lines, and the script and map-local writers every
// format's reader uses.

#include <QRegularExpression>

#include "app/models/mitm_modules/module_parser.h"

namespace ov::mitm_reading {

std::optional<ScriptLine> ModuleParser::scriptLine(const QString& line) const {
  static const QStringList kinds{QStringLiteral("http-request"), QStringLiteral("http-response"), QStringLiteral("cron"),
                                 QStringLiteral("event"),        QStringLiteral("generic"),       QStringLiteral("dns"),
                                 QStringLiteral("rule"),         QStringLiteral("network-changed")};
  const qsizetype eq = line.indexOf(u'=');
  const std::optional<OrderedMap<QString, QString>> p1 =
      eq >= 1 ? scriptParams(line.mid(eq + 1)) : std::optional<OrderedMap<QString, QString>>();
  qsizetype blank = -1;  // the first \s
  for (qsizetype i = 0; i < line.size() && blank < 0; ++i)
    if (line[i] == u' ' || (line[i] >= u'\t' && line[i] <= u'\r')) blank = i;
  const QString kind = blank < 0 ? QString() : line.left(blank).toLower();
  if ((!p1 || !p1->contains(QStringLiteral("type"))) && kinds.contains(kind)) {
    QString rest = line.mid(blank + 1).trimmed();
    std::optional<QString> token;
    qsizetype after = 0;
    static const QRegularExpression unquotedCron = readerPattern("^[^\"\\s=]+(?:\\s+[^\"\\s=]+)+(?=\\s+[\\w-]+\\s*=)");
    if (const auto m = unquotedCron.match(rest); kind == u"cron" && m.hasMatch()) {
      token = m.captured(0);
      after = m.capturedEnd(0);
    } else if (const auto t = tokens(rest); t && !t->isEmpty()) {
      token = t->front().text;
      after = t->front().end;
    }
    std::optional<QString> patternToken;
    if (token && (kind.startsWith(u"http-") || !token->contains(u'='))) {
      patternToken = token;
      rest = rest.mid(after);
    }
    if (kind.startsWith(u"http-") && !patternToken) return std::nullopt;
    auto params = scriptParams(rest);
    if (!params) return std::nullopt;
    QString name = params->value(QStringLiteral("tag"));
    QString type = kind;
    if (kind == u"http-request" || kind == u"http-response") params->insert(QStringLiteral("pattern"), *patternToken);
    else if (kind == u"cron") {
      if (patternToken) params->insert(QStringLiteral("cronexp"), *patternToken);
    } else if (kind == u"event") {
      if (patternToken) params->insert(QStringLiteral("event-name"), *patternToken);
    } else if (kind == u"network-changed") {
      params->insert(QStringLiteral("event-name"), QStringLiteral("network-changed"));
      type = QStringLiteral("event");
    } else if (name.isEmpty()) {
      name = patternToken.value_or(QString());
    }
    return ScriptLine{name, *params, type};
  }
  if (!p1) return std::nullopt;
  return ScriptLine{line.left(eq).trimmed(), *p1,
                    p1->contains(QStringLiteral("type")) ? p1->value(QStringLiteral("type")).toLower()
                                                         : QStringLiteral("generic")};
}

void ModuleParser::declareScript(const QString& type, const QString& line) {
  if (scriptTypes().contains(type) || type.contains(u'{')) _c.scriptDeclarations.append(line);
}

std::optional<QString> ModuleParser::objectArgument(const QString& text) const {
  static const QRegularExpression list = readerPattern("^\\[(.*)\\]$");
  static const QRegularExpression braced = readerPattern("^\\{([^{}]+)\\}$");
  const auto m = list.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  Json object = Json::object();
  for (const QString& piece : m.captured(1).split(u',')) {
    const auto b = braced.match(piece.trimmed());
    if (!b.hasMatch()) return std::nullopt;
    const QString name = b.captured(1);
    const MitmModuleArgument* argument = nullptr;
    for (const MitmModuleArgument& a : _secondArguments)
      if (a.name == name) {
        argument = &a;
        break;
      }
    Json entry;
    if (argument) {
      const QString value = valueOf(*argument);
      if (argument->type == MitmModuleArgumentType::toggle) entry = value == u"true";
      else if (argument->numeric) {
        const QString number = value.trimmed();
        bool isInteger = false, isDecimal = false;
        const qint64 i = number.toLongLong(&isInteger);
        const double d = isInteger ? 0 : number.toDouble(&isDecimal);
        entry = isInteger ? Json(i) : isDecimal ? Json(d) : Json(toUtf8(value));
      } else {
        entry = toUtf8(value);
      }
    }
    object[toUtf8(name)] = entry;
  }
  if (object.empty()) return std::nullopt;
  return fromUtf8(object.dump());
}

void ModuleParser::readScript(const QString& line, const QString& rawLine) {
  // Cheap tests first: the patterns are tried on every script line.
  const bool then = line.contains(u"then");
  if (then)
    if (const auto m = loonTriggeredScriptPattern().match(line); m.hasMatch()) return readLoonTriggeredScript(m, rawLine);
  if ((line.startsWith(u"request") || line.startsWith(u"response")) && readerMatches(loonConditionalPattern(), line))
    return readLoonConditional(line);
  if (then && readerMatches(loonScriptCallPattern(), line)) return skip();
  const std::optional<ScriptLine> s = memoScriptLine(line);
  static const QStringList events{QStringLiteral("network-changed"), QStringLiteral("engine-started"),
                                  QStringLiteral("profile-reloaded")};
  if (!s || !scriptTypes().contains(s->type) ||
      (s->type == u"event" && !events.contains(s->params.value(QStringLiteral("event-name")))) ||
      s->params.value(QStringLiteral("enable")).toLower() == u"false")
    return skip();
  OrderedMap<QString, QString> options;
  for (const char* key : {"requires-body", "binary-body-mode", "max-size", "timeout", "full-header-mode"})
    if (const QString* v = s->params.find(QString::fromLatin1(key))) options.insert(QString::fromLatin1(key), *v);
  const std::optional<ScriptLine> raw = rawLine == line ? s : memoScriptLine(rawLine);
  const auto object = raw ? objectArgument(raw->params.value(QStringLiteral("argument"))) : std::nullopt;
  if (object) options.insert(QStringLiteral("argument-json"), *object);
  else if (const QString* a = s->params.find(QStringLiteral("argument"))) options.insert(QStringLiteral("argument"), *a);
  OrderedMap<QString, QString> fields;
  fields.insert(QStringLiteral("type"), s->type);
  for (const char* key : {"pattern", "cronexp", "event-name"})
    if (const QString* v = s->params.find(QString::fromLatin1(key))) fields.insert(QString::fromLatin1(key), *v);
  addScript(s->name, s->params.value(QStringLiteral("script-path")), fields, options);
}

void ModuleParser::addScript(const QString& rawName, const QString& reference, const OrderedMap<QString, QString>& fields,
               const OrderedMap<QString, QString>& options) {
  const auto stored = resource(reference);
  if (!stored) return;
  QString name = QString(rawName).replace(u'=', u' ').replace(u',', u' ').trimmed();
  if (name.isEmpty()) name = lastPathSegment(reference);
  QStringList entries;
  const auto entry = [&](const QString& key, const QString& value) {
    entries.append(key + u'=' + (holdsAnyOf(value, u",\"=[](){}") ? quoted(value) : value));
  };
  for (const auto& [k, v] : fields) entry(k, v);
  entry(QStringLiteral("script-path"), *stored);
  for (const auto& [k, v] : options) entry(k, v);
  _c.script.append(name + QStringLiteral(" = ") + entries.join(u','));
}

void ModuleParser::readMapLocal(const QString& line) {
  const auto t = tokens(line);
  if (!t || t->isEmpty()) return skip();
  OrderedMap<QString, QString> params;
  for (qsizetype i = 1; i < t->size(); ++i) {
    const QString& text = (*t)[i].text;
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 1) return skip();
    params.insert(text.left(eq).toLower(), text.mid(eq + 1));
  }
  addMapLocal(t->front().text, params, std::nullopt, false);
}

void ModuleParser::addMapLocal(const QString& urlPattern, OrderedMap<QString, QString> params, const std::optional<QString>& head,
                 bool request) {
  if (params.value(QStringLiteral("data-type"), QStringLiteral("file")) == u"file") {
    const auto stored = resource(params.value(QStringLiteral("data")));
    if (!stored) return;
    params.insert(QStringLiteral("data"), *stored);
  }
  QStringList out{field(urlPattern)};
  if (head) out << QStringLiteral("request-head") << field(*head);
  for (const auto& [k, v] : params) {
    if (request && k == u"status-code") continue;
    out.append(k + u'=' + quoted(v));
  }
  (request ? _c.requestBodyMock : _c.mapLocal).append(out.join(u' '));
}

void ModuleParser::readIpRewrite(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  const auto address = eq < 0 ? std::nullopt : cidr(line.left(eq).trimmed());
  const QString action = eq < 0 ? QString() : line.mid(eq + 1).trimmed().toLower();
  const QString policy = action == u"reject" ? QStringLiteral("REJECT")
                         : action == u"drop" ? QStringLiteral("REJECT-DROP")
                                             : QString();
  if (!address || policy.isEmpty()) return skip();
  _c.rules.append((address->contains(u':') ? QStringLiteral("IP-CIDR6,") : QStringLiteral("IP-CIDR,")) + *address +
                  u',' + policy + QStringLiteral(",no-resolve"));
}

QString ModuleParser::inlineScript(const QString& code) {
  const QString reference = QStringLiteral("inline:") + sha256Hex(code, 16) + QStringLiteral(".js");
  _c.inlineScripts.insert(reference, code);
  return reference;
}

}  // namespace ov::mitm_reading
