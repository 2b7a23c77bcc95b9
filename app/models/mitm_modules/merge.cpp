#include "app/models/mitm_modules/merge.h"

#include <algorithm>

namespace ov {

namespace {

OrderedMap<QString, Json> mergeRuleProviders(const QList<MitmModuleContent>& contents) {
  OrderedMap<QString, Json> out;
  for (const MitmModuleContent& c : contents) {
    for (const auto& [name, provider] : c.ruleProviders) {
      const Json* earlier = out.find(name);
      if (!earlier || provider.value("type", Json()) != "inline") {
        out.insert(name, provider);
        continue;
      }
      Json merged = provider;
      Json payload = Json::array();
      if (auto it = earlier->find("payload"); it != earlier->end() && it->is_array()) payload = *it;
      if (auto it = provider.find("payload"); it != provider.end() && it->is_array())
        for (const Json& entry : *it)
          if (std::find(payload.begin(), payload.end(), entry) == payload.end()) payload.push_back(entry);
      merged["payload"] = std::move(payload);
      out.insert(name, std::move(merged));
    }
  }
  return out;
}

}  // namespace

MitmModulesMerge mergeMitmModules(const QList<QString>& hostnames, const QList<MitmModuleContent>& contents) {
  MitmModulesMerge out;
  out.rules.hostname = hostnames;
  for (const MitmModuleContent& c : contents) out.rules.hostname += c.hostnameInsert;
  QList<MitmNetwork> networks;
  for (const MitmModuleContent& c : contents) {
    out.rules.hostname += c.hostnameAppend;
    out.rules.urlRewrite += c.urlRewrite;
    out.rules.headerRewrite += c.headerRewrite;
    out.rules.bodyRewrite += c.bodyRewrite;
    out.rules.mapLocal += c.mapLocal;
    out.rules.requestBodyMock += c.requestBodyMock;
    out.rules.clientSourceAddress += c.clientSourceAddress;
    out.rules.skipVerifyHostname += c.skipVerifyHostname;
    out.rules.script += c.script;
    out.rules.h2 = out.rules.h2 || c.h2;
    out.ruleLines += c.rules;
    for (const QString& e : c.exits) out.exitNames.insert(e);
    networks.append(c.network);
  }
  out.ruleProviders = mergeRuleProviders(contents);
  out.network = MitmNetwork::merge(networks);
  return out;
}

QList<QString> mitmRulesWithExits(const QList<QString>& lines, const OrderedSet<QString>& exits,
                                  const std::function<QString(const QString&)>& resolve) {
  QList<QString> out;
  out.reserve(lines.size());
  for (const QString& line : lines) {
    QStringList fields = line.split(u',');
    qsizetype at = fields.size() - 1;
    if (at > 0 && fields[at].trimmed() == u"no-resolve") --at;
    if (exits.contains(fields[at].trimmed())) {
      fields[at] = resolve(fields[at].trimmed());
      out.append(fields.join(u','));
    } else {
      out.append(line);
    }
  }
  return out;
}

}  // namespace ov
