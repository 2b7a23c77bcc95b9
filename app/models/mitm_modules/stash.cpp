// YAML overrides: recognition, the top-level keys, arguments and their "${args.NAME}"
// references, rule providers, DNS and hosts, and the "http" and "cron" entries (rewrites, mock
// answers, scripts), each written in the core's own line forms.

#include "app/models/mitm_modules/stash.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include "app/common/yaml_reader.h"
#include "app/models/mitm_modules/json_edit.h"
#include "app/models/mitm_modules/module_parser.h"
#include "app/models/mitm_modules/reader.h"

using namespace Qt::StringLiterals;

namespace ov {

namespace mitm_reading {

namespace {

// Plain text of a YAML value: null is empty, a text stays, anything else its JSON form.
QString stashPlainText(const Json& value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return fromUtf8(value.get_ref<const std::string&>());
  return fromUtf8(value.dump());
}

const Json* stashEntry(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// The rejection words of URL rewrites: the URL-rewrite actions of the reject policies.
bool isStashRejectRewrite(const QString& lower) {
  const RejectPolicy* policy = rejectPolicy(lower);
  return policy && lower == QStringView(policy->rewrite);
}

bool stashNumber(const QString& text) {
  bool ok = false;
  text.toDouble(&ok);
  return ok;
}

// Whether a YAML document whose first line of content (trimmed, not a comment) is `line` can
// be a map.
bool stashMayStartMap(QStringView line) {
  if (QStringView(u"{?\"'!&%-").contains(line.front())) return true;
  for (qsizetype colon = line.indexOf(u':'); colon >= 0; colon = line.indexOf(u':', colon + 1))
    if (colon + 1 == line.size() || line[colon + 1].isSpace()) return true;
  return false;
}

}  // namespace

MitmModuleContent ModuleParser::parseStash(const Json& document, const QString& text) {
  static const QRegularExpression lineSplit(QStringLiteral("\\r\\n|\\r|\\n"));
  for (const char* key : {"name", "desc"}) {
    const Json* value = stashEntry(document, key);
    if (value && !value->is_null()) _declarations.insert(QString::fromLatin1(key), stashPlainText(*value));
  }
  readDeclarations(text.split(lineSplit));
  if (const Json* arguments = stashEntry(document, "arguments")) readStashArguments(*arguments);
  if (const Json* providers = stashEntry(document, "rule-providers")) readStashRuleProviders(*providers);
  const Json* declared = stashEntry(document, "script-providers");
  const Json scriptProviders = declared && declared->is_object() ? *declared : Json::object();
  static const QStringList ignored{
      QStringLiteral("name"),     QStringLiteral("desc"),    QStringLiteral("icon"),      QStringLiteral("category"),
      QStringLiteral("author"),   QStringLiteral("homepage"), QStringLiteral("openUrl"),  QStringLiteral("manual"),
      QStringLiteral("date"),     QStringLiteral("version"), QStringLiteral("arguments"), QStringLiteral("arguments-version"),
      QStringLiteral("script-providers"), QStringLiteral("rule-providers")};
  for (const auto& [rawKey, value] : document.items()) {
    const QString key = fromUtf8(rawKey);
    // A skipped top-level entry is recorded by its key: its value may be most of the text.
    _current = MitmModuleSkip{QString(), key};
    if (ignored.contains(key)) continue;
    if (key == u"http" && value.is_object()) {
      readStashHttp(value, scriptProviders);
    } else if (key == u"cron" && value.is_object()) {
      for (const auto& [entry, items] : value.items()) {
        _current = MitmModuleSkip{key, fromUtf8(entry)};
        if (entry != "script" || !items.is_array()) {
          skip();
          continue;
        }
        for (const Json& item : items) readStashScript(QStringLiteral("cron"), item, scriptProviders);
      }
    } else if (key == u"dns" && value.is_object()) {
      readStashDns(value, text);
    } else if (key == u"hosts" && value.is_object()) {
      for (const auto& [name, addresses] : value.items()) {
        QString joined;
        if (addresses.is_array()) {
          QStringList parts;
          for (const Json& a : addresses) parts.append(stashPlainText(a));
          joined = parts.join(QStringLiteral(", "));
        } else {
          joined = stashPlainText(addresses);
        }
        const QString line = fromUtf8(name) + QStringLiteral(" = ") + joined;
        _current = MitmModuleSkip{key, line};
        readHost(line);
      }
    } else if (key == u"rules" && value.is_array()) {
      for (const Json& item : value) {
        _current = MitmModuleSkip{key, stashLine(item)};
        readRule(QStringLiteral("rules"), stashText(item));
      }
    } else {
      // Proxies, sections only their own app can use (tiles), unknown keys and wrong shapes.
      skip();
    }
  }
  return content();
}

QString ModuleParser::stashText(const Json& value) const {
  const QString text = stashPlainText(value);
  if (!text.contains(u"${args."_s)) return text;
  static const QRegularExpression reference(u"(\\$?)\\$\\{args\\.(\\w+)(\\|json)?\\}"_s);
  QString out;
  qsizetype from = 0;
  for (auto it = reference.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += text.mid(from, m.capturedStart(0) - from);
    from = m.capturedEnd(0);
    // "$${args.NAME}" is the literal "${args.NAME}".
    if (m.capturedLength(1) > 0) {
      out += m.captured(0).mid(1);
      continue;
    }
    const MitmModuleArgument* argument = nullptr;
    for (const MitmModuleArgument& a : _stashArguments)
      if (a.name == m.captured(2)) argument = &a;
    if (!argument) {
      out += m.captured(0);
      continue;
    }
    const QString value = valueOf(*argument);
    if (m.capturedLength(3) == 0) out += value;
    else if (argument->type == MitmModuleArgumentType::toggle) out += value == u"true" ? u"true"_s : u"false"_s;
    else if (argument->numeric && stashNumber(value)) out += value;
    else out += fromUtf8(Json(toUtf8(value)).dump());
  }
  return out + text.mid(from);
}

QString ModuleParser::stashLine(const Json& value) const {
  return value.is_string() ? fromUtf8(value.get_ref<const std::string&>()) : fromUtf8(value.dump());
}

void ModuleParser::readStashArguments(const Json& value) {
  if (!value.is_object()) return;
  for (const auto& [name, spec] : value.items()) {
    if (!spec.is_object()) continue;
    const QString type = stashPlainText(spec.value("type", Json()));
    MitmModuleArgument argument;
    argument.name = fromUtf8(name);
    argument.type = type == u"select"   ? MitmModuleArgumentType::select
                    : type == u"switch" ? MitmModuleArgumentType::toggle
                                        : MitmModuleArgumentType::input;
    QStringList options;
    bool allIntegers = true;
    if (const Json* list = stashEntry(spec, "options"); list && list->is_array()) {
      for (const Json& item : *list) {
        const Json option = item.is_object() ? item.value("value", Json()) : item;
        if (option.is_null()) continue;
        allIntegers = allIntegers && option.is_number_integer();
        options.append(stashPlainText(option));
      }
    }
    if (const Json* given = stashEntry(spec, "default")) argument.defaultValue = stashPlainText(*given);
    else if (argument.type == MitmModuleArgumentType::toggle) argument.defaultValue = QStringLiteral("false");
    else if (!options.isEmpty()) argument.defaultValue = options.front();
    if (const Json* title = stashEntry(spec, "title"); title && title->is_string() && !title->get_ref<const std::string&>().empty())
      argument.label = fromUtf8(title->get_ref<const std::string&>());
    const Json* valueType = stashEntry(spec, "value-type");
    argument.numeric = (valueType && *valueType == "integer") || (!options.isEmpty() && allIntegers);
    _stashArguments.append(argument);
  }
}

void ModuleParser::readStashRuleProviders(const Json& value) {
  if (!value.is_object()) return;
  for (const auto& [rawName, spec] : value.items()) {
    const QString name = fromUtf8(rawName);
    const Json* type = stashEntry(spec, "type");
    if (!type || !(*type == "http" || *type == "inline")) {
      _current = MitmModuleSkip{QStringLiteral("rule-providers"), name};
      skip();
      continue;
    }
    Json copy = Json::object();
    for (const auto& [key, entry] : spec.items()) {
      if (key == "path") continue;
      copy[key] = entry.is_string() ? Json(toUtf8(stashText(entry))) : entry;
    }
    const QString coreName = ruleSetName(QStringLiteral("stash:") + name + u':' + fromUtf8(copy.dump()));
    _stashProviders.insert(name, coreName);
    _c.ruleProviders.insert(coreName, copy);
  }
}

void ModuleParser::readStashDns(const Json& map, const QString& text) {
  const auto valuesOf = [this](const Json& value) {
    QList<QString> out;
    if (value.is_array()) {
      for (const Json& item : value) out.append(stashText(item).trimmed());
    } else if (!value.is_null()) {
      out.append(stashText(value).trimmed());
    }
    return out;
  };
  const auto servers = [](const QList<QString>& values) -> std::optional<QList<QString>> {
    QList<QString> out;
    for (const QString& v : values) {
      const auto server = mitmDnsServer(v);
      if (!server) return std::nullopt;
      out.append(*server);
    }
    return out;
  };
  for (const auto& [rawKey, value] : map.items()) {
    const QString key = fromUtf8(rawKey);
    _current = MitmModuleSkip{QStringLiteral("dns"), key};
    const QRegularExpression marked(u"^\\s+"_s + QRegularExpression::escape(key) + u":\\s*#!(replace|append)"_s,
                                    QRegularExpression::MultilineOption);
    const auto m = marked.match(text);
    const ListMark mark = !m.hasMatch()                 ? ListMark::insert
                              : m.captured(1) == u"replace" ? ListMark::replace
                                                            : ListMark::append;
    if (key == u"nameserver" || key == u"default-nameserver") {
      const auto translated = servers(valuesOf(value));
      if (!translated) {
        skip();
        continue;
      }
      editList(key == u"nameserver" ? QStringLiteral("dns-server") : QStringLiteral("default-nameserver"), mark, *translated);
    } else if (key == u"fake-ip-filter") {
      editList(QStringLiteral("fake-ip-filter"), mark, valuesOf(value));
    } else if (key == u"nameserver-policy" && value.is_object()) {
      for (const auto& [pattern, entry] : value.items()) {
        _current = MitmModuleSkip{QStringLiteral("dns"), fromUtf8(pattern)};
        const auto translated = servers(valuesOf(entry));
        if (!translated || translated->isEmpty()) {
          skip();
          continue;
        }
        _policies.insert(fromUtf8(pattern), *translated);
      }
    } else {
      skip();
    }
  }
}

void ModuleParser::readStashHttp(const Json& http, const Json& scriptProviders) {
  for (const auto& [rawKey, value] : http.items()) {
    const QString key = fromUtf8(rawKey);
    _current = MitmModuleSkip{u"http"_s, key};
    static const QStringList listKeys{u"mitm"_s,           u"force-http-engine"_s, u"url-rewrite"_s, u"rewrite"_s,
                                      u"header-rewrite"_s, u"body-rewrite"_s,      u"mock"_s,        u"script"_s};
    if (!listKeys.contains(key) || !value.is_array()) {
      // Certificate authorities the override brings with it are never taken; other keys are not ours.
      skip();
      continue;
    }
    for (const Json& item : value) {
      _current = MitmModuleSkip{key, stashLine(item)};
      if (key == u"mock") {
        readStashMock(item);
        continue;
      }
      if (key == u"script") {
        readStashScript(u"script"_s, item, scriptProviders);
        continue;
      }
      QString text = stashText(item);
      if (key == u"mitm") {
        if (text.endsWith(u":*")) text.chop(2);
        if (!text.trimmed().isEmpty()) _c.hostnameAppend.append(text.trimmed());
      } else if (key == u"force-http-engine") {
        if (!text.trimmed().isEmpty()) _c.hostnameAppend.append(text.trimmed());
      } else if (key == u"header-rewrite") {
        readStashHeaderRewrite(text);
      } else if (key == u"body-rewrite") {
        readStashBodyRewrite(text);
      } else {
        readStashUrlRewrite(text);
      }
    }
  }
}

void ModuleParser::readStashUrlRewrite(const QString& text) {
  const auto parts = tokens(text);
  if (!parts || parts->size() < 2) return skip();
  const QString last = parts->back().text.toLower();
  const QString first = field(parts->front().text);
  if (isStashRejectRewrite(last)) {
    _c.urlRewrite.append(first + u' ' + last);
  } else if (parts->size() == 3 && (last == u"302" || last == u"307" || last == u"header" || last == u"transparent")) {
    _c.urlRewrite.append(first + u' ' + field((*parts)[1].text) + u' ' + (last == u"transparent" ? u"header"_s : last));
  } else {
    skip();
  }
}

void ModuleParser::readStashHeaderRewrite(const QString& text) {
  static const QRegularExpression form(u"^(\\S+)\\s+(request|response)-(add|del|replace|replace-regex)\\s+(.+)$"_s);
  const auto m = form.match(text);
  if (!m.hasMatch()) return skip();
  _c.headerRewrite.append(u"http-"_s + m.captured(2) + u' ' + field(m.captured(1)) + u" header-"_s + m.captured(3) +
                          u' ' + m.captured(4));
}

void ModuleParser::readStashBodyRewrite(const QString& text) {
  static const QRegularExpression form(u"^(\\S+)\\s+(request|response)-(\\S+)\\s+(.+)$"_s);
  static const QRegularExpression jsonEdit(u"^json-(add|replace|del)$"_s);
  const auto m = form.match(text);
  if (!m.hasMatch()) return skip();
  const QString phase = u"http-"_s + m.captured(2);
  const QString kind = m.captured(3);
  if (kind == u"replace-regex") {
    _c.bodyRewrite.append(phase + u' ' + field(m.captured(1)) + u' ' + m.captured(4));
  } else if (kind == u"jq") {
    _c.bodyRewrite.append(phase + u"-jq "_s + field(m.captured(1)) + u' ' + m.captured(4));
  } else if (const auto edit = jsonEdit.match(kind); edit.hasMatch()) {
    const auto arguments = jsonEditArgs(m.captured(4));
    const auto program = arguments ? jsonEditJq(edit.captured(1), *arguments, true) : std::nullopt;
    if (!program) return skip();
    _c.bodyRewrite.append(phase + u"-jq "_s + field(m.captured(1)) + u' ' + *program);
  } else {
    skip();
  }
}

void ModuleParser::readStashMock(const Json& item) {
  const Json* match = stashEntry(item, "match");
  if (!match || match->is_null()) return skip();
  OrderedMap<QString, QString> params;
  if (const Json* base64 = stashEntry(item, "base64")) {
    params.insert(u"data-type"_s, u"base64"_s);
    params.insert(u"data"_s, stashText(*base64));
  } else {
    const Json* given = stashEntry(item, "text");
    const QString text = given ? stashText(*given) : QString();
    const bool lines = text.contains(u'\r') || text.contains(u'\n');
    params.insert(u"data-type"_s, lines ? u"base64"_s : u"text"_s);
    params.insert(u"data"_s, lines ? QString::fromLatin1(text.toUtf8().toBase64()) : text);
  }
  if (const Json* status = stashEntry(item, "status-code")) params.insert(u"status-code"_s, stashText(*status));
  if (const Json* headers = stashEntry(item, "headers"); headers && headers->is_object() && !headers->empty()) {
    QStringList entries;
    for (const auto& [name, value] : headers->items()) entries.append(fromUtf8(name) + u':' + stashText(value));
    params.insert(u"header"_s, entries.join(u'|'));
  }
  addMapLocal(stashText(*match), params, std::nullopt, false);
}

void ModuleParser::readStashScript(const QString& kind, const Json& item, const Json& scriptProviders) {
  if (!item.is_object()) return skip();
  const bool cron = kind == u"cron";
  const Json* given = stashEntry(item, "type");
  const QString written = given ? stashText(*given).toLower() : QString();
  const QString type = cron                      ? u"cron"_s
                       : written == u"request"  ? u"http-request"_s
                       : written == u"response" ? u"http-response"_s
                                                : QString();
  declareScript(cron ? type : (type.isEmpty() ? written : type), stashLine(item));
  if (type.isEmpty()) return skip();
  const Json* named = stashEntry(item, "name");
  const QString name = named ? stashText(*named) : QString();
  const Json* provider = stashEntry(scriptProviders, toUtf8(name).c_str());
  QString reference;
  if (provider && provider->is_object()) {
    if (const Json* url = stashEntry(*provider, "url")) reference = stashText(*url);
    if (const Json* payload = stashEntry(*provider, "payload"); payload && payload->is_string() && reference.isEmpty())
      reference = inlineScript(stashText(*payload));
  }
  OrderedMap<QString, QString> fields;
  fields.insert(u"type"_s, type);
  if (cron) {
    if (const Json* expression = stashEntry(item, "cron")) fields.insert(u"cronexp"_s, stashText(*expression));
  } else if (const Json* pattern = stashEntry(item, "match")) {
    fields.insert(u"pattern"_s, stashText(*pattern));
  }
  OrderedMap<QString, QString> options;
  for (const auto& [from, to] : {std::pair{"require-body", "requires-body"}, std::pair{"binary-mode", "binary-body-mode"},
                                 std::pair{"max-size", "max-size"}, std::pair{"timeout", "timeout"}})
    if (const Json* v = stashEntry(item, from)) options.insert(QString::fromLatin1(to), stashText(*v));
  if (const Json* argument = stashEntry(item, "argument")) {
    const QString text = stashText(*argument);
    if (!text.isEmpty()) options.insert(u"argument"_s, text);
  }
  addScript(name, reference, fields, options);
}

}  // namespace mitm_reading

std::optional<Json> mitmStashOverride(const QString& text) {
  // A section header alone on a line, "[" NAME "]" with no "]" in NAME: checked in place, as
  // most texts are sectioned and say so in their first lines.
  QStringView all(text);
  if (all.startsWith(u'\uFEFF')) all = all.mid(1);
  std::optional<QStringView> firstContent;
  for (qsizetype start = 0; start <= all.size();) {
    qsizetype end = start;
    while (end < all.size() && all[end] != u'\n' && all[end] != u'\r') ++end;
    const QStringView line = all.mid(start, end - start).trimmed();
    if (line.size() >= 3 && line.front() == u'[' && line.back() == u']' && !line.mid(1, line.size() - 2).contains(u']'))
      return std::nullopt;
    if (!firstContent && !line.isEmpty() && !line.startsWith(u'#')) firstContent = line;
    start = end + 1;
  }
  // A YAML map starts on its first line of content with a key and ": " (or ":" at the end), or
  // with an indicator ("{", "?", a quote, a tag, an anchor, a directive, "---"). A bare
  // Quantumult X snippet has neither, and reading it as YAML would cost as much as reading it.
  if (!firstContent || !mitm_reading::stashMayStartMap(*firstContent)) return std::nullopt;
  Json document;
  try {
    document = loadPlainYaml(text);
  } catch (const YamlFormatException&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  for (const char* key : {"http", "script-providers", "cron", "rules", "tiles", "dns", "hosts"})
    if (document.contains(key)) return document;
  return std::nullopt;
}

bool isMitmStashOverride(const QString& text) { return mitmStashOverride(text).has_value(); }

}  // namespace ov
