#pragma once

// The core's configuration as the app keeps it: one include for its section records, the records
// of field-by-field profiles, and what the app reads out of a profile's configuration: groups,
// rules, proxies and the names of its providers and sub-rules.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/record.h"
#include "app/models/custom_profile_data.h"
#include "app/models/custom_proxy.h"
#include "app/models/dns.h"
#include "app/models/mitm.h"
#include "app/models/ntp.h"
#include "app/models/override_yaml.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_dialer.h"
#include "app/models/proxy_group.h"
#include "app/models/proxy_provider_options.h"
#include "app/models/rule.h"
#include "app/models/share_link.h"
#include "app/models/sniffer.h"
#include "app/models/test_url.h"
#include "app/models/tun.h"

namespace ov {

// One proxy as the core reports it; also a member of a core group.
struct Proxy {
  QString name;
  QString type;  // the core's type name
  std::optional<QString> now;
  std::optional<QString> providerName;

  OV_RECORD(Proxy, field("name", &Proxy::name), field("type", &Proxy::type), field("now", &Proxy::now),
            field("providerName", "provider-name", &Proxy::providerName))

  // Requires "name" and "type" as texts.
  static Proxy fromJson(const Json& json);
  // Name, then type.
  QList<QString> searchFields() const;
};

struct ClashConfig {
  QList<ProxyGroup> proxyGroups;
  QList<Rule> rules;
  QList<Proxy> proxies;
  QList<QString> proxyProviders;
  QList<QString> ruleProviders;
  QList<QString> subRules;

  OV_RECORD(ClashConfig, field("proxyGroups", "proxy-groups", &ClashConfig::proxyGroups),
            field("rules", &ClashConfig::rules), field("proxies", &ClashConfig::proxies),
            field("proxyProviders", "proxy-providers", &ClashConfig::proxyProviders),
            field("ruleProviders", "rule-providers", &ClashConfig::ruleProviders),
            field("subRules", "sub-rules", &ClashConfig::subRules))

  // Reads a configuration map: groups through ProxyGroup::fromJson, each rule line through
  // Rule::parse (new ids on every read), proxies through Proxy::fromJson, and the keys of the
  // three provider and sub-rule maps in map order. Absent or null keys give empty lists; a value
  // of another shape fails the whole read with JsonReadError.
  static ClashConfig fromJson(const Json& json);
  // The six lists under their keys (not the format fromJson reads).
  Json toJson() const;
};
OV_RECORD_EXTERN(ClashConfig);

}  // namespace ov
