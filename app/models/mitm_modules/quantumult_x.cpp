// Quantumult X lines: MITM settings, filters, rewrites and tasks, recognised by their own shape
// wherever they stand (its three sections or a bare snippet before any section header).

#include <QRegularExpression>
#include <QStringList>

#include "app/models/mitm_modules/module_parser.h"

namespace ov::mitm_reading {

namespace {

// The line starts with one of the lower-case `keys` in any letter case, then optional white
// space and `mark`: the shapes of the host, setting and filter lines, tested without a pattern
// or a lower-cased copy, as every line of the format's sections is tried here.
bool qxKeyedLine(const QString& line, std::initializer_list<const char16_t*> keys, QChar mark) {
  for (const char16_t* key : keys) {
    const QStringView k(key);
    if (!line.startsWith(k, Qt::CaseInsensitive)) continue;
    qsizetype i = k.size();
    while (i < line.size() && line[i].isSpace()) ++i;
    if (i < line.size() && line[i] == mark) return true;
  }
  return false;
}

struct QxFilterType {
  const char16_t* qx;
  const char16_t* rule;
};
constexpr QxFilterType kQxFilterTypes[] = {
    {u"host", u"DOMAIN"},          {u"host-suffix", u"DOMAIN-SUFFIX"}, {u"host-keyword", u"DOMAIN-KEYWORD"},
    {u"host-wildcard", u"DOMAIN-WILDCARD"}, {u"ip-cidr", u"IP-CIDR"},  {u"ip6-cidr", u"IP-CIDR6"},
    {u"user-agent", u"USER-AGENT"}, {u"geoip", u"GEOIP"},              {u"ip-asn", u"IP-ASN"},
};

std::optional<QString> qxFilterRuleType(const QString& lower) {
  for (const QxFilterType& t : kQxFilterTypes)
    if (lower == QStringView(t.qx)) return QString::fromUtf16(t.rule);
  return std::nullopt;
}

struct QxScriptAction {
  const char16_t* action;
  const char16_t* type;
  bool body;
};
constexpr QxScriptAction kQxScriptActions[] = {
    {u"script-request-header", u"http-request", false},  {u"script-request-body", u"http-request", true},
    {u"script-response-header", u"http-response", false}, {u"script-response-body", u"http-response", true},
    {u"script-echo-response", u"http-request", false},   {u"script-analyze-echo-response", u"http-request", true},
};

const QxScriptAction* qxScriptAction(const QString& action) {
  for (const QxScriptAction& a : kQxScriptActions)
    if (action == QStringView(a.action)) return &a;
  return nullptr;
}

// REST split where the action word occurs again (at a position of at least 1), both trimmed.
std::optional<std::pair<QString, QString>> qxBeforeAfter(const QString& rest, const QString& action) {
  const qsizetype at = rest.indexOf(action, 1);
  if (at < 1) return std::nullopt;
  return std::pair{rest.left(at).trimmed(), rest.mid(at + action.size()).trimmed()};
}

// The rejection words of URL rewrites: the URL-rewrite actions of the reject policies.
bool isQxRejectRewrite(const QString& lower) {
  const RejectPolicy* policy = rejectPolicy(lower);
  return policy && lower == QStringView(policy->rewrite);
}

// A word of a cron expression: digits, ASCII letters and "*?/,-#".
bool isQxCronWord(QStringView word) {
  for (const QChar c : word)
    if (!c.isDigit() && !(c.unicode() < 128 && (c.isLetter() || QStringView(u"*?/,-#").contains(c)))) return false;
  return !word.isEmpty();
}

}  // namespace

// Five, else six, cron fields before a word that names a script (an address or a ".js" file).
// Words are split by hand: every line of the format's sections is tried here.
std::optional<std::pair<QString, QString>> ModuleParser::qxCron(const QString& line) const {
  struct Word {
    qsizetype start, end, next;  // next: where the following word starts (after the white space)
  };
  QList<Word> words;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n && line[i].isSpace()) ++i;
  while (i < n && words.size() < 7) {
    const qsizetype start = i;
    while (i < n && !line[i].isSpace()) ++i;
    const qsizetype end = i;
    while (i < n && line[i].isSpace()) ++i;
    words.append(Word{start, end, i});
    // Both forms need five cron fields first.
    if (words.size() <= 5 && !isQxCronWord(QStringView(line).mid(start, end - start))) return std::nullopt;
  }
  for (const qsizetype fields : {5, 6}) {
    if (words.size() <= fields) continue;
    bool cron = true;
    for (qsizetype w = 0; w < fields && cron; ++w)
      cron = isQxCronWord(QStringView(line).mid(words[w].start, words[w].end - words[w].start));
    const QStringView next = QStringView(line).mid(words[fields].start, words[fields].end - words[fields].start);
    if (!cron || !(next.contains(u"://") || next.contains(u".js"))) continue;
    QStringList expression;
    for (qsizetype w = 0; w < fields; ++w) expression.append(line.mid(words[w].start, words[w].end - words[w].start));
    return std::pair{expression.join(u' '), line.mid(words[fields - 1].next)};
  }
  return std::nullopt;
}

bool ModuleParser::readQuantumultX(const QString& line) {
  static const QRegularExpression rewriteLine(QStringLiteral("^\\S+\\s+url\\s+\\S|\\surl-and-header\\s"));
  if (qxKeyedLine(line, {u"hostname"}, u'=')) readMitm(line);
  else if (qxKeyedLine(line, {u"skip_dst_ip", u"skip_src_ip", u"skip_validating_cert", u"passphrase", u"p12"}, u'='))
    readQxMitm(line);
  else if (qxKeyedLine(line, {u"host", u"host-suffix", u"host-keyword", u"host-wildcard", u"ip-cidr", u"ip6-cidr",
                               u"user-agent", u"geoip", u"ip-asn", u"final"},
                       u','))
    readQxFilter(line);
  else if (line.startsWith(u"event-", Qt::CaseInsensitive) || qxCron(line)) readQxTask(line);
  else if (rewriteLine.match(line).hasMatch()) readQxRewrite(line);
  else return false;
  return true;
}

void ModuleParser::readQxMitm(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  const QString key = line.left(eq).trimmed().toLower();
  const QString value = line.mid(eq + 1);
  QList<QString> excluded;
  for (const QString& piece : value.split(u',')) {
    const QString p = piece.trimmed();
    if (!p.isEmpty()) excluded.append(u'-' + p);
  }
  if (key == u"skip_dst_ip") {
    _c.hostnameInsert += excluded;
  } else if (key == u"skip_src_ip") {
    if (!excluded.isEmpty()) _c.clientSourceAddress.append(excluded.join(QStringLiteral(", ")));
  } else if (key == u"skip_validating_cert") {
    if (value.trimmed().toLower() == u"true") _skipsVerification = true;
  } else {
    // A certificate authority the module brings with it is never used.
    skip();
  }
}

void ModuleParser::readQxFilter(const QString& line) {
  const QStringList fields = ruleParts(line);
  const auto type = qxFilterRuleType(fields[0].toLower());
  if (!type || fields.size() < 3) return skip();
  readRule(QStringLiteral("filter_local"), (QStringList{*type} + fields.mid(1)).join(u','));
}

void ModuleParser::readQxRewrite(const QString& line) {
  static const QRegularExpression urlForm(QStringLiteral("^(\\S+)\\s+url\\s+(\\S+)\\s*(.*)$"));
  static const QRegularExpression headerForm(QStringLiteral("^(\\S+)\\s+(.+?)\\s+url-and-header\\s+(\\S+)\\s*(.*)$"));
  QString urlPattern, action, rest;
  std::optional<QString> head;
  if (const auto m = urlForm.match(line); m.hasMatch()) {
    urlPattern = m.captured(1);
    action = m.captured(2).toLower();
    rest = m.captured(3).trimmed();
  } else if (const auto h = headerForm.match(line); h.hasMatch()) {
    urlPattern = h.captured(1);
    head = h.captured(2).trimmed();
    action = h.captured(3).toLower();
    rest = h.captured(4).trimmed();
  } else {
    return skip();
  }
  if (const QxScriptAction* script = qxScriptAction(action)) {
    const QString type = QString::fromUtf16(script->type);
    declareScript(type, line);
    OrderedMap<QString, QString> fields;
    fields.insert(QStringLiteral("type"), type);
    fields.insert(QStringLiteral("pattern"), urlPattern);
    if (head) fields.insert(QStringLiteral("request-head"), *head);
    if (script->body) fields.insert(QStringLiteral("requires-body"), QStringLiteral("true"));
    return addScript(QString(), rest, fields, {});
  }
  const QString prefix = head ? field(urlPattern) + u' ' + field(*head) + QStringLiteral(" url-and-header")
                              : field(urlPattern);
  // The phase, the URL pattern, the request head of the header form, then the fields.
  const auto ruleOf = [&](const QString& phase, const QStringList& fields) {
    QStringList parts{phase, field(urlPattern)};
    if (head) parts << QStringLiteral("request-head") << field(*head);
    return (parts + fields).join(u' ');
  };
  const auto split = qxBeforeAfter(rest, action);
  if (isQxRejectRewrite(action)) {
    _c.urlRewrite.append(prefix + u' ' + action);
  } else if (action == u"302" || action == u"307") {
    if (rest.isEmpty() || rest.contains(u' ') || rest.contains(u'\t')) return skip();
    _c.urlRewrite.append(head ? prefix + u' ' + action + u' ' + field(rest)
                              : prefix + u' ' + field(rest) + u' ' + action);
  } else if (action == u"request-body" || action == u"response-body") {
    if (!split) return skip();
    _c.bodyRewrite.append(ruleOf(action == u"request-body" ? QStringLiteral("http-request") : QStringLiteral("http-response"),
                                 {field(split->first), field(split->second)}));
  } else if (action == u"request-header" || action == u"response-header") {
    if (!split) return skip();
    _c.headerRewrite.append(
        ruleOf(action == u"request-header" ? QStringLiteral("http-request") : QStringLiteral("http-response"),
               {QStringLiteral("header-text-replace"), field(split->first), field(split->second)}));
  } else if (action == u"jsonjq-request-body" || action == u"jsonjq-response-body") {
    if (rest.isEmpty()) return skip();
    _c.bodyRewrite.append(
        ruleOf(action == u"jsonjq-request-body" ? QStringLiteral("http-request-jq") : QStringLiteral("http-response-jq"), {rest}));
  } else if (action == u"echo-response") {
    if (!split) return skip();
    // Header pieces are separated by the four characters backslash, r, backslash, n.
    const QStringList pieces = split->first.split(QStringLiteral("\\r\\n"));
    QStringList headers{QStringLiteral("Content-Type:") + pieces.front()};
    for (qsizetype i = 1; i < pieces.size(); ++i) {
      const qsizetype colon = pieces[i].indexOf(u':');
      if (colon >= 1) headers.append(pieces[i].left(colon).trimmed() + u':' + pieces[i].mid(colon + 1).trimmed());
    }
    OrderedMap<QString, QString> params;
    params.insert(QStringLiteral("data-type"), QStringLiteral("file"));
    params.insert(QStringLiteral("data"), split->second);
    params.insert(QStringLiteral("header"), headers.join(u'|'));
    addMapLocal(urlPattern, params, head, false);
  } else {
    skip();
  }
}

void ModuleParser::readQxTask(const QString& line) {
  QString body, kind;
  OrderedMap<QString, QString> fields;
  if (line.startsWith(u"event-network", Qt::CaseInsensitive)) {
    body = line.mid(13).trimmed();
    kind = QStringLiteral("event");
    fields.insert(QStringLiteral("type"), QStringLiteral("event"));
    fields.insert(QStringLiteral("event-name"), QStringLiteral("network-changed"));
  } else if (line.startsWith(u"event-interaction", Qt::CaseInsensitive)) {
    body = line.mid(17).trimmed();
    kind = QStringLiteral("generic");
    fields.insert(QStringLiteral("type"), QStringLiteral("generic"));
  } else if (const auto cron = qxCron(line)) {
    body = cron->second;
    kind = QStringLiteral("cron");
    fields.insert(QStringLiteral("type"), QStringLiteral("cron"));
    fields.insert(QStringLiteral("cronexp"), cron->first);
  } else {
    return skip();
  }
  declareScript(kind, line);
  const qsizetype comma = body.indexOf(u',');
  const QString reference = (comma < 0 ? body : body.left(comma)).trimmed();
  const auto params = comma < 0 ? std::nullopt : scriptParams(body.mid(comma + 1));
  const OrderedMap<QString, QString> given = params.value_or(OrderedMap<QString, QString>{});
  if (given.value(QStringLiteral("enabled")).toLower() == u"false") return skip();
  OrderedMap<QString, QString> options;
  options.insert(QStringLiteral("timeout"), QStringLiteral("120"));
  addScript(given.value(QStringLiteral("tag")), reference, fields, options);
}

}  // namespace ov::mitm_reading
