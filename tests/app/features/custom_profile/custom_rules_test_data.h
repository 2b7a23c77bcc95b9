#pragma once

// Groups and custom proxies for the tables of the custom rules and dialers logic.

#include <QList>
#include <QString>

#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"

namespace ov::custom_rules_test {

inline ProxyGroup groupOf(const QString& name, GroupType type, QList<QString> proxies) {
  ProxyGroup g;
  g.name = name;
  g.type = type;
  g.proxies = std::move(proxies);
  return g;
}

inline CustomProxy proxyOf(qint64 id, const char* name, const char* type) {
  return CustomProxy::fromDefinition(Json{{"name", name}, {"type", type}}, id);
}

}  // namespace ov::custom_rules_test
