#include "app/models/mitm_modules/reader.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <functional>

#include "app/common/cidr.h"
#include "app/common/exception.h"
#include "app/models/mitm_modules/module_parser.h"
#include "app/models/mitm_modules/stash.h"

namespace ov {

MitmModuleTooLargeException::MitmModuleTooLargeException(qsizetype chars)
    : MessageException(QStringLiteral("The module is too large (%1 characters; at most %2)").arg(chars).arg(kMitmModuleMaxChars)) {}

QString mitmOneLine(const QString& text) {
  if (!text.contains(u'\r') && !text.contains(u'\n')) return text;
  QString out = text;
  out.replace(u'\r', u' ').replace(u'\n', u' ');
  return out;
}

bool isMitmResourceUrl(const QString& text) {
  return text.startsWith(u"http://", Qt::CaseInsensitive) || text.startsWith(u"https://", Qt::CaseInsensitive);
}

namespace mitm_reading {

namespace {

struct AcceptedType {
  const char16_t* module;
  const char16_t* core;
};
constexpr AcceptedType kAcceptedTypes[] = {
    {u"DOMAIN", u"DOMAIN"},          {u"DOMAIN-SUFFIX", u"DOMAIN-SUFFIX"}, {u"DOMAIN-KEYWORD", u"DOMAIN-KEYWORD"},
    {u"DOMAIN-WILDCARD", u"DOMAIN-WILDCARD"}, {u"IP-CIDR", u"IP-CIDR"},    {u"IP-CIDR6", u"IP-CIDR6"},
    {u"SRC-IP", u"SRC-IP-CIDR"},     {u"SRC-IP-CIDR", u"SRC-IP-CIDR"},     {u"DEST-PORT", u"DST-PORT"},
    {u"DST-PORT", u"DST-PORT"},      {u"SRC-PORT", u"SRC-PORT"},           {u"IN-PORT", u"IN-PORT"},
    {u"PROCESS-NAME", u"PROCESS-NAME"}, {u"PROCESS-PATH", u"PROCESS-PATH"}, {u"GEOIP", u"GEOIP"},
    {u"IP-ASN", u"IP-ASN"},          {u"GEOSITE", u"GEOSITE"},             {u"DOMAIN-REGEX", u"DOMAIN-REGEX"},
    {u"NETWORK", u"NETWORK"},
};

std::optional<QString> coreRuleType(const QString& upper) {
  static const auto types = [] {
    QList<std::pair<QString, QString>> out;
    for (const AcceptedType& t : kAcceptedTypes) out.append({QString::fromUtf16(t.module), QString::fromUtf16(t.core)});
    return out;
  }();
  for (const auto& [module, core] : types)
    if (upper == module) return core;
  return std::nullopt;
}

bool isOptionWord(const QString& word) {
  return word.compare(u"no-resolve", Qt::CaseInsensitive) == 0 ||
         word.compare(u"extended-matching", Qt::CaseInsensitive) == 0 ||
         word.compare(u"pre-matching", Qt::CaseInsensitive) == 0;
}

bool hasNoResolve(const QStringList& options) {
  for (const QString& o : options)
    if (QStringView(o).trimmed().compare(u"no-resolve", Qt::CaseInsensitive) == 0) return true;
  return false;
}

const QList<QString>& lanRules() {
  static const QList<QString> rules{
      QStringLiteral("DOMAIN-SUFFIX,local"),    QStringLiteral("IP-CIDR,0.0.0.0/8"),     QStringLiteral("IP-CIDR,10.0.0.0/8"),
      QStringLiteral("IP-CIDR,100.64.0.0/10"),  QStringLiteral("IP-CIDR,127.0.0.0/8"),   QStringLiteral("IP-CIDR,169.254.0.0/16"),
      QStringLiteral("IP-CIDR,172.16.0.0/12"),  QStringLiteral("IP-CIDR,192.0.0.0/24"),  QStringLiteral("IP-CIDR,192.0.2.0/24"),
      QStringLiteral("IP-CIDR,192.168.0.0/16"), QStringLiteral("IP-CIDR,224.0.0.0/4"),   QStringLiteral("IP-CIDR6,::1/128"),
      QStringLiteral("IP-CIDR6,fc00::/7"),      QStringLiteral("IP-CIDR6,fe80::/10")};
  return rules;
}

// The operating-system service hosts of the "SYSTEM" set: captive-portal check, push,
// location, configuration, software update, search suggestions, voice assistant, media.
const QList<QString>& systemRules() {
  static const QList<QString> rules{
      QStringLiteral("DOMAIN,captive.apple.com"),        QStringLiteral("DOMAIN,gs.apple.com"),
      QStringLiteral("DOMAIN,gsp-ssl.ls.apple.com"),     QStringLiteral("DOMAIN,gspe1-ssl.ls.apple.com"),
      QStringLiteral("DOMAIN,configuration.apple.com"),  QStringLiteral("DOMAIN,mesu.apple.com"),
      QStringLiteral("DOMAIN,swscan.apple.com"),         QStringLiteral("DOMAIN,swdist.apple.com"),
      QStringLiteral("DOMAIN,xp.apple.com"),             QStringLiteral("DOMAIN,api.smoot.apple.com"),
      QStringLiteral("DOMAIN,guzzoni.apple.com"),        QStringLiteral("DOMAIN,play.itunes.apple.com"),
      QStringLiteral("DOMAIN-SUFFIX,push.apple.com"),    QStringLiteral("DOMAIN-SUFFIX,ls.apple.com"),
      QStringLiteral("DOMAIN-SUFFIX,smoot.apple.com"),   QStringLiteral("DOMAIN-SUFFIX,siri.apple.com"),
      QStringLiteral("DOMAIN-SUFFIX,aaplimg.com"),       QStringLiteral("DOMAIN-SUFFIX,mzstatic.com"),
      QStringLiteral("PROCESS-NAME,trustd"),             QStringLiteral("PROCESS-NAME,netbiosd")};
  return rules;
}

std::optional<QList<QString>> allNormal(const QStringList& pieces,
                                         const std::function<std::optional<QString>(const QString&)>& normal) {
  QList<QString> out;
  for (const QString& p : pieces) {
    auto n = normal(p);
    if (!n) return std::nullopt;
    out.append(*n);
  }
  return out;
}

// The text's lines at CR LF, CR or LF.
QStringList moduleLines(const QString& text) {
  QStringList out;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    out.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  out.append(text.mid(start));
  return out;
}

}  // namespace

const QStringList& scriptTypes() {
  static const QStringList types{QStringLiteral("http-request"), QStringLiteral("http-response"), QStringLiteral("cron"),
                                 QStringLiteral("event"), QStringLiteral("generic")};
  return types;
}

ModuleParser::ModuleParser(const MitmRequirementEnvironment& environment, const OrderedMap<QString, QString>& resources,
             const OrderedMap<QString, QString>& argumentValues)
    : _environment(environment), _resources(resources), _values(argumentValues) {}

MitmModuleContent ModuleParser::parse(const QString& text) {
  const QStringList lines = moduleLines(text);
  readDeclarations(lines);
  std::optional<QString> section;
  bool inScript = false;
  for (const QString& rawLine : lines) {
    const QString trimmed = rawLine.trimmed();
    if (auto name = sectionName(trimmed)) {
      section = name->trimmed();
      inScript = section->compare(u"script", Qt::CaseInsensitive) == 0;
      continue;
    }
    auto [line, requirement] = lineRequirement(trimmed);
    _current = MitmModuleSkip{section.value_or(QString()), trimmed};
    if (isCommentLine(line)) continue;
    if (requirement && evaluateMitmRequirement(*requirement, _environment) != true) {
      skip();
      continue;
    }
    // Before any section header only Quantumult X lines are read; other lines are ignored.
    if (!section) {
      readQuantumultX(line);
      continue;
    }
    if (inScript) {
      if (line.contains(u'{') || (line.contains(u"then") && readerMatches(loonScriptCallPattern(), line)))
        _c.scriptDeclarations.append(line);
      else if (const auto& s = memoScriptLine(line)) declareScript(s->type, line);
    }
    const QString substituted = substitute(line).trimmed();
    if (isCommentLine(substituted)) continue;
    readLine(*section, substituted, line);
  }
  return content();
}

std::optional<QString> ModuleParser::sectionName(const QString& trimmed) {
  // ^\[([^\]]+)\]$ without a regular expression: it is tried on every line.
  if (trimmed.size() < 3 || trimmed.front() != u'[' || trimmed.back() != u']') return std::nullopt;
  const QString name = trimmed.mid(1, trimmed.size() - 2);
  if (name.contains(u']')) return std::nullopt;
  return name;
}

void ModuleParser::skip() { _c.skipped.append(_current); }

void ModuleParser::readDeclarations(const QStringList& lines) {
  QString section;  // lower-cased; empty before the first header
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (auto name = sectionName(line)) {
      const QString written = name->trimmed();
      section = written.toLower();
      if (section.startsWith(u"ruleset ")) _declaredRuleSets.insert(written.mid(8).trimmed());
      continue;
    }
    if (line.startsWith(u"#!")) readMeta(line.mid(2));
    else if (section == u"argument" && !isCommentLine(line) && _secondArguments.size() < kMaxArguments)
      if (auto argument = loonArgument(line)) _secondArguments.append(*argument);
  }
  for (const QString& piece : splitArguments(_declarations.value(QStringLiteral("arguments")))) {
    const qsizetype colon = piece.indexOf(u':');
    const QString name = (colon < 0 ? piece : piece.left(colon)).trimmed();
    if (name.isEmpty()) continue;
    const QString value = colon < 0 ? QString() : unquote(piece.mid(colon + 1).trimmed());
    const bool toggle = value == u"true" || value == u"false";
    if (_firstArguments.size() >= kMaxArguments) break;
    _firstArguments.append(MitmModuleArgument{
        name, value, toggle ? MitmModuleArgumentType::toggle : MitmModuleArgumentType::input, std::nullopt, false});
  }
}

void ModuleParser::readMeta(const QString& text) {
  const qsizetype eq = text.indexOf(u'=');
  if (eq < 1) return;
  const QString key = text.left(eq).trimmed().toLower();
  const QString value = text.mid(eq + 1).trimmed();
  if ((key == u"input" || key == u"select") && _secondArguments.size() >= kMaxArguments) return;
  if (key == u"input") {
    _secondArguments.append(MitmModuleArgument{value, QString(), MitmModuleArgumentType::input, std::nullopt, false});
  } else if (key == u"select") {
    const QStringList pieces = splitArguments(value);
    if (pieces.size() < 2) return;
    _secondArguments.append(
        MitmModuleArgument{unquote(pieces[0]), unquote(pieces[1]), MitmModuleArgumentType::select, std::nullopt, false});
  } else if (!_declarations.contains(key)) {
    _declarations.insert(key, value);
  }
}

QString ModuleParser::valueOf(const MitmModuleArgument& a) const {
  const QString* v = _values.find(a.name);
  return v ? *v : a.defaultValue;
}

QString ModuleParser::substitute(const QString& line) const {
  if (!line.contains(u'{')) return line;
  if (!_placeholders) {
    // Built once per reading: every line with a brace is tried against every argument.
    _placeholders.emplace();
    for (const MitmModuleArgument& a : _firstArguments)
      _placeholders->append({QStringLiteral("{{{") + a.name + QStringLiteral("}}}"), valueOf(a)});
    for (const MitmModuleArgument& a : _secondArguments) {
      _placeholders->append({QStringLiteral("${") + a.name + u'}', valueOf(a)});
      _placeholders->append({u'{' + a.name + u'}', valueOf(a)});
    }
  }
  QString out = line;
  for (const auto& [placeholder, value] : *_placeholders)
    if (out.contains(placeholder)) out.replace(placeholder, value);
  return out;
}

const std::optional<ScriptLine>& ModuleParser::memoScriptLine(const QString& line) {
  if (!_scriptMemo || _scriptMemo->first != line) _scriptMemo.emplace(line, scriptLine(line));
  return _scriptMemo->second;
}

std::pair<QString, std::optional<QString>> ModuleParser::lineRequirement(const QString& line) const {
  static const QRegularExpression leading = readerPattern("^#!REQUIREMENT\\s+(\"[^\"]*\"|\\S+)\\s+(.*)$");
  static const QRegularExpression trailing =
      readerPattern("\\s+(?:#|//)!(?:REQUIREMENT\\s+(\"[^\"]*\"|\\S+)|(IOS|MACOS|TVOS)-ONLY)\\s*$");
  // Both patterns need a "#!" or "//!" mark; most lines have no "!" at all.
  if (!line.contains(u'!')) return {line, std::nullopt};
  if (const auto m = leading.match(line); m.hasMatch()) return {m.captured(2).trimmed(), unquote(m.captured(1))};
  if (const auto m = trailing.match(line); m.hasMatch()) {
    const QString rest = line.left(m.capturedStart(0)).trimmed();
    if (m.capturedLength(2) > 0) {
      const QString platform = m.captured(2);
      const QString system = platform == u"IOS" ? QStringLiteral("iOS")
                             : platform == u"MACOS" ? QStringLiteral("macOS")
                                                    : QStringLiteral("tvOS");
      return {rest, QStringLiteral("SYSTEM=='") + system + u'\''};
    }
    return {rest, unquote(m.captured(1))};
  }
  return {line, std::nullopt};
}

void ModuleParser::readLine(const QString& section, const QString& line, const QString& rawLine) {
  if (section != _lineSection) {
    _lineSection = section;
    _lineSectionLower = section.toLower();
    _sectionsSeen.insert(_lineSectionLower);
  }
  const QString& lower = _lineSectionLower;
  static const QRegularExpression ruleSetReference =
      readerPattern("^(RULE|DOMAIN)-SET\\s*,", QRegularExpression::CaseInsensitiveOption);
  if (lower == u"general") readGeneral(line);
  else if (lower == u"host") readHost(line);
  else if (lower == u"mitm") readMitm(line);
  else if (lower == u"rule") readRule(section, line);
  else if (lower == u"url rewrite") _c.urlRewrite.append(line);
  else if (lower == u"header rewrite") _c.headerRewrite.append(line);
  else if (lower == u"body rewrite") _c.bodyRewrite.append(line);
  else if (lower == u"map local") readMapLocal(line);
  else if (lower == u"script") readScript(line, rawLine);
  else if (lower == u"ip rewrite") readIpRewrite(line);
  else if (lower == u"rewrite") readLoonRewrite(line);
  else if (lower == u"remote rule") readLoonRemoteRule(section, line);
  else if (lower == u"argument") return;
  else if (lower == u"rewrite_local" || lower == u"filter_local" || lower == u"task_local") {
    if (!readQuantumultX(line)) skip();
  } else if (lower.startsWith(u"ruleset ")) {
    if (readerMatches(ruleSetReference, line)) skip();
    else {
      const QString name = section.mid(8).trimmed();
      auto at = _inlineIndex.constFind(name);
      if (at == _inlineIndex.cend()) {
        at = _inlineIndex.insert(name, _inlineSets.size());
        _inlineSets.append({name, {}});
      }
      _inlineSets[*at].second.append(line);
    }
  } else {
    // Proxies and groups (modules never add them), sections only their own app can use, the
    // other formats' sections this reader does not translate, and unknown sections.
    skip();
  }
}

void ModuleParser::editList(const QString& key, ListMark mark, const QList<QString>& values) {
  _listEdits[key].append({mark, values});
}

void ModuleParser::readGeneral(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0) return skip();
  const QString key = line.left(eq).trimmed().toLower();
  _generalKeys.insert(key);
  QString value = line.mid(eq + 1).trimmed();
  ListMark mark = ListMark::plain;
  if (value.startsWith(u"%INSERT%")) {
    value = value.mid(8);
    mark = ListMark::insert;
  }
  if (value.startsWith(u"%APPEND%")) {
    value = value.mid(8);
    mark = ListMark::append;
  }
  QStringList pieces;
  for (const QString& p : value.split(u',')) {
    if (!p.trimmed().isEmpty()) pieces.append(p.trimmed());
  }
  const auto withEach = [&](const char* editKey, const std::function<std::optional<QString>(const QString&)>& normal) {
    const auto values = allNormal(pieces, normal);
    if (!values) return skip();
    editList(QString::fromLatin1(editKey), mark, *values);
  };
  if (key == u"dns-server") withEach("dns-server", mitmDnsServer);
  else if (key == u"encrypted-dns-server" || key == u"doh-server" || key == u"doh3-server" || key == u"doq-server")
    withEach("encrypted-dns-server", mitmDnsServer);
  else if (key == u"skip-proxy") editList(QStringLiteral("bypass-domain"), mark, pieces);
  else if (key == u"tun-excluded-routes" || key == u"bypass-tun") withEach("route-exclude-address", mitmRoute);
  else if (key == u"tun-included-routes" || key == u"include-tun") {
    const auto routes = allNormal(pieces, mitmRoute);
    if (!routes) return skip();
    _includedRoutes += *routes;
  } else if (key == u"always-real-ip" || key == u"real-ip") editList(QStringLiteral("fake-ip-filter"), mark, pieces);
  else if (key == u"force-http-engine-hosts") _c.hostnameAppend += pieces;
  else skip();
}

void ModuleParser::readHost(const QString& line) {
  static const QRegularExpression hostPattern = readerPattern("^[A-Za-z0-9*+._-]+$");
  const qsizetype eq = line.indexOf(u'=');
  const QString name = eq < 0 ? QString() : line.left(eq).trimmed();
  const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
  if (!readerMatches(hostPattern, name) || value.isEmpty()) return skip();
  if (value.toLower().startsWith(u"server:")) {
    const auto server = mitmDnsServer(value.mid(7));
    if (!server) return skip();
    _policies.insert(name, {*server});
    return;
  }
  QList<QString> entries;
  for (const QString& p : value.split(u',')) {
    const QString piece = p.trimmed();
    if (piece.isEmpty()) continue;
    if (ipAddressWidth(piece) == 0 && !readerMatches(hostPattern, piece)) return skip();
    entries.append(piece);
  }
  _hosts.insert(name, entries);
}

void ModuleParser::readMitm(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  const QString key = eq < 0 ? QString() : line.left(eq).trimmed().toLower();
  const QString rest = eq < 0 ? QString() : line.mid(eq + 1);
  if (key == u"hostname") {
    QString hosts = rest.trimmed();
    QList<QString>* into = &_c.hostnameAppend;
    if (hosts.startsWith(u"%INSERT%")) {
      hosts = hosts.mid(8);
      into = &_c.hostnameInsert;
    } else if (hosts.startsWith(u"%APPEND%")) {
      hosts = hosts.mid(8);
    }
    for (const QString& p : hosts.split(u','))
      if (!p.trimmed().isEmpty()) into->append(p.trimmed());
  } else if (key == u"h2") {
    if (rest.trimmed().toLower() == u"true") _c.h2 = true;
  } else if (key == u"skip-server-cert-verify") {
    if (rest.trimmed().toLower() == u"true") _skipsVerification = true;
  } else if (key == u"client-source-address") {
    static const QRegularExpression marker = readerPattern("^%(APPEND|INSERT)%");
    const QString entry = rest.trimmed().remove(marker).trimmed();
    if (!entry.isEmpty()) _c.clientSourceAddress.append(entry);
  } else if (key == u"skip_dst_ip" || key == u"skip_src_ip" || key == u"skip_validating_cert" || key == u"passphrase" ||
             key == u"p12") {
    readQxMitm(line);
  } else {
    // A module's own certificate authority is never used; other keys are not ours.
    skip();
  }
}

MitmNetwork ModuleParser::network() const {
  bool loon = false;
  for (const char* s : {"rewrite", "argument", "remote rule", "plugin"}) loon = loon || _sectionsSeen.contains(QString::fromLatin1(s));
  for (const char* k : {"doh-server", "doh3-server", "doq-server", "bypass-tun", "include-tun", "real-ip"})
    loon = loon || _generalKeys.contains(QString::fromLatin1(k));
  // The key's edits composed left to right with `then`, in one pass: the last replacing edit
  // and everything after it count, later front values going first.
  const auto editOf = [&](const char* key) -> std::optional<MitmListEdit> {
    const auto pairs = _listEdits.value(QString::fromLatin1(key));
    if (pairs.isEmpty()) return std::nullopt;
    qsizetype from = 0;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
      const ListMark mark = pairs[i].first;
      if (mark == ListMark::replace || (mark == ListMark::plain && !loon)) from = i;
    }
    const bool replaces = pairs[from].first == ListMark::replace || (pairs[from].first == ListMark::plain && !loon);
    MitmListEdit out{replaces, {}, {}};
    for (qsizetype i = pairs.size() - 1; i >= from; --i) {
      const ListMark mark = pairs[i].first;
      if (mark == ListMark::insert || (i == from && replaces)) out.prepend += pairs[i].second;
    }
    for (qsizetype i = from; i < pairs.size(); ++i) {
      const ListMark mark = pairs[i].first;
      if (mark == ListMark::append || (mark == ListMark::plain && loon)) out.append += pairs[i].second;
    }
    return out;
  };
  MitmNetwork n;
  const auto d = editOf("dns-server");
  const auto e = editOf("encrypted-dns-server");
  if (!d) n.nameserver = e;
  else if (!e) n.nameserver = d;
  else n.nameserver = loon ? d->then(*e) : *e;
  if (auto def = editOf("default-nameserver")) {
    n.defaultNameserver = def;
  } else if (d && e && !loon) {
    MitmListEdit plain{d->replace, {}, {}};
    for (const QString& s : d->prepend)
      if (isMitmPlainDnsServer(s)) plain.prepend.append(s);
    for (const QString& s : d->append)
      if (isMitmPlainDnsServer(s)) plain.append.append(s);
    n.defaultNameserver = plain;
  }
  n.fakeIpFilter = editOf("fake-ip-filter");
  n.routeExcludeAddress = editOf("route-exclude-address");
  n.bypassDomain = editOf("bypass-domain");
  n.nameserverPolicy = _policies;
  n.hosts = _hosts;
  n.routeAddress = _includedRoutes;
  return n;
}

std::optional<QString> ModuleParser::target(const QString& policy) {
  QString name;
  if (policy.compare(u"DIRECT", Qt::CaseInsensitive) == 0) name = QStringLiteral("DIRECT");
  else if (const RejectPolicy* r = rejectPolicy(policy)) name = QString::fromUtf16(r->target);
  else {
    if (policy.contains(u"${")) return std::nullopt;
    name = policy == u"proxy" ? QStringLiteral("PROXY") : policy;
    _c.exits.insert(name);
  }
  return name;
}

std::optional<std::pair<QString, bool>> ModuleParser::translateRule(const QString& rawType, const QString& rawValue,
                                                      const QStringList& options, bool nested, int depth) {
  const QString type = rawType.trimmed().toUpper();
  if (isLogicWord(type)) {
    // Outside input: logic rules nest only so deep.
    if (depth > 32) return std::nullopt;
    const auto ops = operands(rawValue);
    if (!ops || (type == u"NOT" && ops->size() != 1)) return std::nullopt;
    QStringList translated;
    for (const QString& op : *ops) {
      const QStringList fields = splitRule(op, isLogicWord(ruleHead(op)));
      const auto t = translateRule(fields[0], fields.size() > 1 ? fields[1] : QString(), {}, true, depth + 1);
      if (!t) return std::nullopt;
      translated.append(u'(' + t->first + u')');
    }
    return std::pair{type + QStringLiteral(",(") + translated.join(u',') + u')', false};
  }
  if (type == u"PROTOCOL") {
    const QString v = rawValue.trimmed().toUpper();
    if (v == u"TCP") return std::pair{QStringLiteral("NETWORK,TCP"), false};
    if (v == u"UDP" || (v == u"QUIC" && nested)) return std::pair{QStringLiteral("NETWORK,UDP"), false};
    return std::nullopt;
  }
  const auto core = coreRuleType(type);
  if (!core) return std::nullopt;
  QString value = unquote(rawValue.trimmed());
  // ^[^\s,()]+$
  const auto isDomainPattern = [](const QString& v) {
    if (v.isEmpty()) return false;
    for (const QChar c : v)
      if (c == u' ' || (c >= u'\t' && c <= u'\r') || c == u',' || c == u'(' || c == u')') return false;
    return true;
  };
  if (*core == u"DOMAIN" || *core == u"DOMAIN-SUFFIX" || *core == u"DOMAIN-KEYWORD" || *core == u"DOMAIN-WILDCARD") {
    if (!isDomainPattern(value)) return std::nullopt;
  } else if (*core == u"IP-CIDR" || *core == u"IP-CIDR6" || *core == u"SRC-IP-CIDR") {
    const auto c = cidr(value);
    if (!c) return std::nullopt;
    value = *c;
  } else if (*core == u"DST-PORT" || *core == u"SRC-PORT" || *core == u"IN-PORT") {
    if (auto range = portRange(value)) value = *range;
    if (!validPorts(value)) return std::nullopt;
  } else if (*core == u"IP-ASN") {
    bool ok = false;
    value.toLongLong(&ok);
    if (!ok) return std::nullopt;
  } else if (*core == u"NETWORK") {
    value = value.toUpper();
    if (value != u"TCP" && value != u"UDP") return std::nullopt;
  } else if (value.isEmpty() || value.contains(u',')) {
    return std::nullopt;
  }
  const bool resolves = *core == u"IP-CIDR" || *core == u"IP-CIDR6" || *core == u"GEOIP" || *core == u"IP-ASN";
  return std::pair{*core + u',' + value, resolves && hasNoResolve(options)};
}

void ModuleParser::readRule(const QString& section, const QString& line) {
  const QStringList fields = ruleParts(line);
  const QString type = fields[0].toUpper();
  static const QStringList skippedTypes{QStringLiteral("FINAL"),          QStringLiteral("MATCH"),
                                        QStringLiteral("CELLULAR-RADIO"), QStringLiteral("CELLULAR-CARRIER"),
                                        QStringLiteral("SUBNET"),         QStringLiteral("DEVICE-NAME"),
                                        QStringLiteral("MAC-ADDRESS"),    QStringLiteral("HOSTNAME-TYPE")};
  if (skippedTypes.contains(type)) return skip();
  QString policy = QStringLiteral("DIRECT");
  QStringList options = fields.mid(2);
  if (fields.size() > 2 && !fields[2].trimmed().isEmpty() && !isOptionWord(fields[2].trimmed())) {
    policy = unquote(fields[2].trimmed());
    options = fields.mid(3);
  }
  if (fields[0].startsWith(u"http://") || fields[0].startsWith(u"https://")) {
    const QString urlPolicy = fields.size() > 1 ? unquote(fields[1].trimmed()) : QStringLiteral("DIRECT");
    return readRuleSet(section, fields[0], urlPolicy, fields.mid(2), false);
  }
  if ((type == u"RULE-SET" || type == u"DOMAIN-SET") && fields.size() >= 2)
    return readRuleSet(section, unquote(fields[1]), policy, options, type == u"DOMAIN-SET");
  if (type == u"URL-REGEX" || type == u"USER-AGENT") {
    const RejectPolicy* reject = rejectPolicy(policy);
    if (!reject) return skip();
    const QString value = fields.size() > 1 ? unquote(fields[1].trimmed()) : QString();
    const QString action = QString::fromUtf16(reject->rewrite);
    if (type == u"URL-REGEX") _c.urlRewrite.append(field(value) + u' ' + action);
    else
      _c.urlRewrite.append(QStringLiteral("^https?:// ") + field(userAgentHead(value)) +
                           QStringLiteral(" url-and-header ") + action);
    return;
  }
  const auto rule = translateRule(fields[0], fields.size() > 1 ? fields[1] : QString(), options, false);
  const auto to = rule ? target(policy) : std::nullopt;
  if (!rule || !to) return skip();
  QString out;
  out.reserve(rule->first.size() + to->size() + 12);
  out.append(rule->first).append(u',').append(*to);
  if (rule->second) out.append(u",no-resolve");
  _c.rules.append(out);
}

void ModuleParser::readRuleSet(const QString& section, const QString& source, const QString& policy, const QStringList& options,
                 bool domainSet) {
  const auto to = target(policy);
  if (!to) return skip();
  QString name;
  static const QRegularExpression url = readerPattern("^https?://");
  if (readerMatches(url, source)) {
    static const QRegularExpression interval = readerPattern("^update-interval\\s*=\\s*(-?\\d+)$");
    qint64 seconds = 86400;
    for (const QString& o : options) {
      const auto m = interval.match(o.trimmed());
      if (!m.hasMatch()) continue;
      bool ok = false;
      seconds = m.captured(1).toLongLong(&ok);
      if (!ok) throw MessageException(QStringLiteral("The module's update interval %1 is too large").arg(m.captured(1)));
      seconds = std::max<qint64>(seconds, 0);
      break;
    }
    name = ruleSetName((domainSet ? QStringLiteral("domain-set:") : QString()) + source);
    Json p = Json::object();
    p["type"] = "http";
    p["behavior"] = domainSet ? "domain" : "classical";
    p["format"] = domainSet ? "domain-set" : "text";
    p["url"] = toUtf8(source);
    p["interval"] = seconds;
    _c.ruleProviders.insert(name, p);
  } else if (const QString upper = source.toUpper(); upper == u"LAN" || upper == u"SYSTEM") {
    name = ruleSetName(QStringLiteral("surge:") + upper);
    Json p = Json::object();
    p["type"] = "inline";
    p["behavior"] = "classical";
    p["payload"] = textList(upper == u"LAN" ? lanRules() : systemRules());
    _c.ruleProviders.insert(name, p);
  } else if (_declaredRuleSets.contains(source)) {
    name = ruleSetName(QStringLiteral("ruleset:") + source);
  } else if (const QString* stash = _stashProviders.find(source)) {
    name = *stash;
  } else if (section == u"rules") {
    return skip();
  } else {
    const auto stored = resource(source);
    if (!stored) return;
    name = ruleSetName(QStringLiteral("file:") + (domainSet ? QStringLiteral("domain-set:") : QString()) + *stored);
    Json p = Json::object();
    p["type"] = "file";
    p["behavior"] = domainSet ? "domain" : "classical";
    p["format"] = domainSet ? "domain-set" : "text";
    p["path"] = toUtf8(QStringLiteral("mitm/resources/") + *stored);
    _c.ruleProviders.insert(name, p);
  }
  _c.rules.append(QStringLiteral("RULE-SET,") + name + u',' + *to +
                  (hasNoResolve(options) ? QStringLiteral(",no-resolve") : QString()));
}

std::optional<QString> ModuleParser::resource(const QString& reference) {
  if (isMitmResourceUrl(reference)) _c.resourceUrls.insert(reference);
  if (const QString* stored = _resources.find(reference)) return *stored;
  skip();
  return std::nullopt;
}

std::optional<QString> ModuleParser::declaration(const char* key) const {
  QString v = _declarations.value(QString::fromLatin1(key));
  v = v.replace(QStringLiteral("\\n"), QStringLiteral("\n")).trimmed();
  if (v.isEmpty()) return std::nullopt;
  return v;
}

MitmModuleContent ModuleParser::content() {
  if (_skipsVerification) {
    static const QRegularExpression wildcardOnly = readerPattern("^\\*+(:[\\d*]+)?$");
    bool passedWildcard = false;
    for (const QString& host : _c.hostnameInsert + _c.hostnameAppend) {
      if (host.startsWith(u'-')) continue;
      if (readerMatches(wildcardOnly, host)) {
        passedWildcard = true;
        continue;
      }
      _c.skipVerifyHostname.append(host);
    }
    if (passedWildcard) {
      _current = MitmModuleSkip{QStringLiteral("MITM"), QStringLiteral("*")};
      skip();
    }
  }
  _c.name = declaration("name");
  _c.description = declaration("desc");
  _c.system = declaration("system");
  for (const auto& [name, lines] : _inlineSets) {
    Json p = Json::object();
    p["type"] = "inline";
    p["behavior"] = "classical";
    p["payload"] = textList(lines);
    const QString provider = ruleSetName(QStringLiteral("ruleset:") + name);
    _c.ruleProviders.remove(provider);
    _c.ruleProviders.insert(provider, p);
  }
  _c.network = network();
  return _c;
}

}  // namespace mitm_reading

QString mitmField(const QString& text) { return mitm_reading::field(text); }

MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& argumentValues,
                                  const OrderedMap<QString, QString>& resources,
                                  const MitmRequirementEnvironment& environment) {
  if (text.size() > kMitmModuleMaxChars) throw MitmModuleTooLargeException(text.size());
  mitm_reading::ModuleParser parser(environment, resources, argumentValues);
  if (const std::optional<Json> document = mitmStashOverride(text)) return parser.parseStash(*document, text);
  return parser.parse(text);
}

MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& argumentValues,
                                  const OrderedMap<QString, QString>& resources) {
  return parseMitmModule(text, argumentValues, resources, MitmRequirementEnvironment::current());
}

}  // namespace ov
