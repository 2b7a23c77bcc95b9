#include "app/providers/custom_import.h"

#include <QRegularExpression>

#include "app/common/snowflake.h"
#include "app/models/custom_profile_checks.h"
#include "app/models/custom_proxy_fields.h"
#include "app/models/share_link.h"

namespace ov {

namespace {

const QList<QString>& reservedNames() {
  static const QList<QString> names{"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE", "GLOBAL"};
  return names;
}

QString textOfJson(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return QString();
  return QString::fromStdString(v.dump());
}

Json withoutKeys(Json definition, std::initializer_list<const char*> keys) {
  if (definition.is_object())
    for (const char* key : keys) definition.erase(key);
  return definition;
}

// Numbers as their decimal text, so that 443 and "443" are the same content.
Json normalized(const Json& v) {
  if (v.is_number()) return Json(v.dump());
  if (v.is_object()) {
    Json out = Json::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = normalized(it.value());
    return out;
  }
  if (v.is_array()) {
    Json out = Json::array();
    for (const Json& item : v) out.push_back(normalized(item));
    return out;
  }
  return v;
}

const Json* at(const Json& root, const std::vector<std::string>& path) {
  const Json* node = &root;
  for (const std::string& key : path) {
    if (!node->is_object() || !node->contains(key)) return nullptr;
    node = &(*node)[key];
  }
  return node;
}

// The account identity of a definition with a server whose type has account fields.
std::optional<QList<QString>> identityOf(const Json& definition, const QString& name) {
  const QString server = textOfJson(definition.value("server", Json()));
  if (server.isEmpty()) return std::nullopt;
  const std::string type = definition.value("type", Json("")).is_string() ? definition.value("type", "") : "";
  QList<ProxyField> accounts;
  for (ProxyField f : proxyTypeSpec(type).fields)
    if (isAccountKey(f)) accounts.append(f);
  if (accounts.isEmpty()) return std::nullopt;
  QList<QString> identity{name, QString::fromStdString(type), server};
  const Json port = definition.value("port", Json());
  bool ok = false;
  const qint64 number = port.is_number() ? port.get<qint64>() : textOfJson(port).toLongLong(&ok);
  identity.append(port.is_number() || ok ? QString::number(number) : QString());
  for (ProxyField f : accounts) {
    const Json* v = at(definition, fieldPathUtf8(f));
    identity.append(v ? textOfJson(*v) : QString());
  }
  return identity;
}

QString freeNumbered(const QString& base, const QSet<QString>& used) {
  for (qint64 n = 1;; ++n)
    if (const QString name = numberedName(base, n); !used.contains(name)) return name;
}

}  // namespace

QString numberedName(const QString& base, qint64 n) {
  return base + u'-' + QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

QList<CustomProxy> importedCustomProxies(const QList<Json>& definitions, const QList<CustomProxy>& existing,
                                         const QSet<QString>& reserved) {
  QSet<QString> names(reservedNames().cbegin(), reservedNames().cend());
  names.unite(reserved);
  for (const CustomProxy& p : existing) names.insert(p.name());
  QList<CustomProxy> out;
  for (const Json& definition : definitions) {
    CustomProxy proxy;
    proxy.id = Snowflake::buildId();
    proxy.definition = definition.is_object() ? definition : Json::object();
    proxy.definition["name"] = freeProxyName(linkProxyName(definition), names).toStdString();
    out.append(std::move(proxy));
  }
  return out;
}

ProxyImportBatch importProxyBatch(const QList<Json>& incoming, const QList<Json>& existing, const QSet<QString>& taken,
                                  const QSet<QString>& avoided) {
  struct Stored {
    QString name;
    Json content;
    std::optional<QList<QString>> identity;
  };
  QList<Stored> stored;
  QSet<QString> storedNames;
  for (const Json& e : existing) {
    const QString name = textOfJson(e.value("name", Json())).trimmed();
    if (name.isEmpty()) continue;  // unnamed definitions take no part
    stored.append({name, normalized(withoutKeys(e, {"name", "dialer-proxy"})), identityOf(e, name)});
    storedNames.insert(name);
  }
  QSet<QString> used(reservedNames().cbegin(), reservedNames().cend());
  used.unite(storedNames).unite(taken).unite(avoided);
  QList<QString> ownNames;
  for (const Json& d : incoming) {
    ownNames.append(linkProxyName(d));
    if (!storedNames.contains(ownNames.last())) used.insert(ownNames.last());
  }
  QSet<QString> claimed;  // own names kept by the first definition that claimed them
  QList<std::pair<QString, Json>> batch;  // (own name, content) -> index into result names
  ProxyImportBatch result;
  for (qsizetype i = 0; i < incoming.size(); ++i) {
    const QString own = ownNames[i];
    Json working = withoutKeys(incoming[i].is_object() ? incoming[i] : Json::object(), {"dialer-proxy"});
    working["name"] = own.toStdString();
    const Json content = normalized(withoutKeys(working, {"name"}));
    std::optional<QString> name;
    for (const Stored& s : stored)
      if (s.content == content) {
        name = s.name;
        break;
      }
    if (!name)
      if (const auto identity = identityOf(working, own))
        for (const Stored& s : stored)
          if (s.identity == identity) {
            name = s.name;
            break;
          }
    if (!name)
      for (qsizetype j = 0; j < batch.size(); ++j)
        if (batch[j].first == own && batch[j].second == content) {
          name = result.names[j];
          break;
        }
    if (!name) {
      const bool reserved = reservedNames().contains(own) || taken.contains(own);
      if (!reserved && !storedNames.contains(own) && !claimed.contains(own)) {
        name = own;
        claimed.insert(own);
      } else {
        name = freeNumbered(own, used);
      }
      used.insert(*name);
      working["name"] = name->toStdString();
      result.added.append(working);
    }
    batch.append({own, content});
    result.names.append(*name);
    if (!result.renamed.contains(own)) result.renamed.insert(own, *name);
  }
  for (qsizetype i = 0; i < incoming.size(); ++i) {
    const Json dialer = incoming[i].is_object() ? incoming[i].value("dialer-proxy", Json()) : Json();
    if (!dialer.is_string()) continue;
    const QString target = QString::fromStdString(dialer.get<std::string>());
    result.dialers.insert(result.names[i], result.renamed.value(target, target));
  }
  return result;
}

ProxyImport importProxy(const Json& definition, const QList<Json>& existing, const QSet<QString>& taken) {
  const ProxyImportBatch batch = importProxyBatch({definition}, existing, taken);
  return {batch.added.isEmpty() ? std::nullopt : std::optional<Json>(batch.added.first()), batch.names.first()};
}

namespace {
QString issueName(CustomImportIssue issue);
QString exceptionText(CustomImportIssue issue, const QString& name, const QString& detail) {
  return QStringLiteral("CustomImportException(") + issueName(issue) + QStringLiteral(", ") + name +
         QStringLiteral(", ") + detail + u')';
}
QString issueName(CustomImportIssue issue) {
  switch (issue) {
    case CustomImportIssue::unreadable: return QStringLiteral("unreadable");
    case CustomImportIssue::entry: return QStringLiteral("entry");
    case CustomImportIssue::ruleType: return QStringLiteral("ruleType");
  }
  return {};
}
}  // namespace

CustomImportException::CustomImportException(CustomImportIssue issue, QString name, QString detail)
    : std::runtime_error(exceptionText(issue, name, detail).toStdString()), _issue(issue), _name(std::move(name)), _detail(std::move(detail)) {}

QString CustomImportException::toText() const { return exceptionText(_issue, _name, _detail); }

}  // namespace ov
