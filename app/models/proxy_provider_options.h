#pragma once

// Options that a field-by-field profile adds to one of its proxy providers.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/core_config.h"

namespace ov {

struct ProviderHealthCheck {
  std::optional<QString> url;
  std::optional<qint64> interval;
  std::optional<qint64> timeout;
  std::optional<bool> lazy;
  std::optional<QString> expectedStatus;

  OV_RECORD(ProviderHealthCheck, field("url", &ProviderHealthCheck::url),
            field("interval", &ProviderHealthCheck::interval),
            field("timeout", &ProviderHealthCheck::timeout),
            field("lazy", &ProviderHealthCheck::lazy),
            field("expectedStatus", "expected-status", &ProviderHealthCheck::expectedStatus))
};

struct ProviderOverride {
  std::optional<QString> additionalPrefix;
  std::optional<QString> additionalSuffix;
  std::optional<bool> udp;
  std::optional<bool> skipCertVerify;
  std::optional<IpVersion> ipVersion;

  OV_RECORD(ProviderOverride,
            field("additionalPrefix", "additional-prefix", &ProviderOverride::additionalPrefix),
            field("additionalSuffix", "additional-suffix", &ProviderOverride::additionalSuffix),
            field("udp", &ProviderOverride::udp),
            field("skipCertVerify", "skip-cert-verify", &ProviderOverride::skipCertVerify),
            field("ipVersion", "ip-version", &ProviderOverride::ipVersion))
};

struct ProxyProviderOptions {
  ProviderHealthCheck healthCheck;
  std::optional<QString> filter;
  std::optional<QString> excludeFilter;
  ProviderOverride proxyOverride;
  std::optional<QList<QString>> memberLayout;  // stored member order; read by no operation here

  OV_RECORD(ProxyProviderOptions, field("healthCheck", "health-check", &ProxyProviderOptions::healthCheck),
            field("filter", &ProxyProviderOptions::filter),
            field("excludeFilter", "exclude-filter", &ProxyProviderOptions::excludeFilter),
            field("proxyOverride", "override", &ProxyProviderOptions::proxyOverride),
            field("memberLayout", &ProxyProviderOptions::memberLayout))

  // The options as Clash proxy-provider keys, to be laid over a provider definition; leaves out
  // what is absent or empty, and is empty when nothing applies.
  Json definition() const;
};

}  // namespace ov
