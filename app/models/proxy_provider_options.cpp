/*
 * Turns provider options into Clash keys, writing the health-check and override blocks only when
 * at least one of their fields is set.
 */
#include "app/models/proxy_provider_options.h"

#include "app/models/test_url.h"

namespace ov {

namespace {

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}

template <class T>
void putIfPresent(Json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = ov::toJson(*value);
}

}  // namespace

Json ProxyProviderOptions::definition() const {
  Json out = Json::object();

  // Works on a copy in which empty texts become unset, so that a cleared field compares equal to
  // the default and does not bring up the block.
  ProviderHealthCheck check = healthCheck;
  check.url = nonEmpty(check.url);
  check.expectedStatus = nonEmpty(check.expectedStatus);
  if (!(check == ProviderHealthCheck{})) {
    Json hc = Json::object();
    // One set field is enough to enable the check, and a missing URL is filled in: an interval of
    // 300 alone gives enable, the default test URL and interval 300.
    hc["enable"] = true;
    hc["url"] = toUtf8(check.url.value_or(defaultTestUrl()));
    putIfPresent(hc, "interval", check.interval);
    putIfPresent(hc, "timeout", check.timeout);
    putIfPresent(hc, "lazy", check.lazy);
    putIfPresent(hc, "expected-status", check.expectedStatus);
    out["health-check"] = std::move(hc);
  }

  putIfPresent(out, "filter", filter);
  putIfPresent(out, "exclude-filter", excludeFilter);

  ProviderOverride over = proxyOverride;
  over.additionalPrefix = nonEmpty(over.additionalPrefix);
  over.additionalSuffix = nonEmpty(over.additionalSuffix);
  // A udp of false is a set value and differs from the default, so it produces an override block.
  if (!(over == ProviderOverride{})) {
    Json keys = Json::object();
    putIfPresent(keys, "additional-prefix", over.additionalPrefix);
    putIfPresent(keys, "additional-suffix", over.additionalSuffix);
    putIfPresent(keys, "udp", over.udp);
    putIfPresent(keys, "skip-cert-verify", over.skipCertVerify);
    putIfPresent(keys, "ip-version", over.ipVersion);
    out["override"] = std::move(keys);
  }
  return out;
}

}  // namespace ov
