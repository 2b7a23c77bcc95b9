/*
 * Geodata is handled in two passes: the first gathers the countries, categories and ASN need a
 * configuration names, the second loads those and hands each rule what it matches against. Both
 * passes walk a rule's children as well as the rule itself. DNS patterns count only where the
 * settings put them to use, so an unused section asks for no geodata.
 */
#include "platform/core/lib/config/config_geodata.h"

#include <algorithm>

namespace ovplat::core {

namespace {

void ruleNeeds(const Rule& r, GeoNeeds& needs) {
  switch (r.kind) {
    case RuleKind::geoIp:
    case RuleKind::srcGeoIp: needs.countries.insert(geoSiteKey(r.payload)); break;  // upper case
    case RuleKind::geoSite: needs.sites.insert(geoSiteKey(r.payload)); break;
    case RuleKind::ipAsn:
    case RuleKind::srcIpAsn: needs.asn = true; break;
    default: break;
  }
  for (const auto& c : r.children) ruleNeeds(c, needs);
}

// The size test wants at least one character after the prefix, so a bare "geosite:" names no
// category. The prefix matches in either case: "GeoSite:cn" passes, and the caller's substr(8)
// leaves "cn".
bool isGeosite(std::string_view pattern) { return pattern.size() > 8 && lowerCopy(pattern.substr(0, 8)) == "geosite:"; }

void patternNeeds(const std::vector<std::string>& patterns, GeoNeeds& needs) {
  for (const auto& p : patterns)
    if (isGeosite(p)) needs.sites.insert(geoSiteKey(std::string_view(p).substr(8)));
}

// The fake-ip filter's "rule" mode entries: "GEOSITE,cn,real-ip".
template <typename Each>
void forFakeIpRules(const DnsConfig& dns, Each&& each) {
  if (dns.fakeIpFilterMode != "rule") return;
  for (const auto& entry : dns.fakeIpFilter) {
    // The try sits inside the loop, so an unreadable entry is passed over and the later ones still
    // count.
    try {
      each(parseRule(entry));
    } catch (const std::invalid_argument&) {
      // refused with its reason where the filter is configured
    }
  }
}

void attachRules(std::vector<Rule>& rules, const GeoData& geo) {
  for (auto& r : rules) attachGeodata(r, geo);
}

}  // namespace

GeoNeeds geoNeeds(const Config& config) {
  GeoNeeds needs;
  for (const auto& r : config.rules) ruleNeeds(r, needs);
  for (const auto& [name, list] : config.subRules)
    for (const auto& r : list) ruleNeeds(r, needs);
  const DnsConfig& dns = config.dns;
  if (dns.enable) {
    for (const auto& p : dns.policy) patternNeeds(p.patterns, needs);
    for (const auto& p : dns.proxyServerPolicy) patternNeeds(p.patterns, needs);
    // The filter's geoip defaults to true with code CN; without this test an enabled dns section
    // with no fallback servers would still ask for country data.
    if (!dns.fallback.empty()) {
      for (const auto& name : dns.fallbackFilter.geosite) needs.sites.insert(geoSiteKey(name));
      if (dns.fallbackFilter.geoip) needs.countries.insert(geoSiteKey(dns.fallbackFilter.geoipCode));
      for (const auto& code : dns.fallbackFilter.ipcidrCountries) needs.countries.insert(geoSiteKey(code));
    }
    if (dns.enhancedMode == "fake-ip") {
      if (dns.fakeIpFilterMode == "rule") forFakeIpRules(dns, [&](const Rule& r) { ruleNeeds(r, needs); });
      else patternNeeds(dns.fakeIpFilter, needs);
    }
  }
  return needs;
}

void attachGeodata(Rule& r, const GeoData& geo) {
  switch (r.kind) {
    case RuleKind::geoIp:
    case RuleKind::srcGeoIp: r.geoIp = geo.country(r.payload); break;
    case RuleKind::geoSite: r.geoSite = geo.site(r.payload); break;
    case RuleKind::ipAsn:
    case RuleKind::srcIpAsn: r.asnDatabase = geo.asnDatabase(); break;
    default: break;
  }
  for (auto& c : r.children) attachGeodata(c, geo);
}

void attachGeodata(Config& config) {
  const GeoNeeds needs = geoNeeds(config);
  // With nothing named, dns.geo stays null and the rule list stays shared, not copied.
  if (needs.empty()) return;
  try {
    config.dns.geo = GeoData::load(config.geo, needs);
  } catch (const GeoDataError& e) {
    throw ConfigError(std::string("geodata ") + e.what());
  }
  const GeoData& geo = *config.dns.geo;
  // The list may be shared with the configuration this one was made from; edit() gives this one
  // its own, so the base keeps its rules without geodata. It comes after loading, so a failed load
  // leaves the rules untouched.
  std::vector<Rule>& rules = config.rules.edit();
  attachRules(rules, geo);
  for (auto& [name, list] : config.subRules) attachRules(list, geo);
  // SUB-RULE rules share their lists: give them the lists with the geodata in.
  linkSubRules(rules, config.subRules);
}

}  // namespace ovplat::core
