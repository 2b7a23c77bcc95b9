#pragma once

// A section's overridden keys as JSON and YAML text, edited YAML read back into the section and
// its key set, and the merges of the DNS and sniffer overrides into a profile's own sections.

#include <QString>

#include "app/common/record.h"
#include "app/enum/override_key.h"
#include "app/models/dns.h"
#include "app/models/ntp.h"
#include "app/models/sniffer.h"
#include "app/models/tun.h"

namespace ov {

// The only-overridden JSON of a section form (the section's JSON, nested objects under the keys'
// parents): for each key in declared order that is in the set, the form's value under it (null
// when the form lacks it), a dotted key's value under its parent's object in the result.
template <OverrideKey E>
Json overrideJsonOf(const Json& form, const OrderedSet<E>& keys) {
  Json out = Json::object();
  for (E key : enumValues<E>()) {
    if (!keys.contains(key)) continue;
    const auto parent = keyParent(key);
    if (!parent) {
      const std::string text = toUtf8(keyText(key));
      auto it = form.find(text);
      out[text] = it == form.end() ? Json() : *it;
      continue;
    }
    const std::string parentKey = toUtf8(*parent);
    const std::string fieldKey = toUtf8(keyField(key));
    Json value;
    auto p = form.find(parentKey);
    if (p != form.end() && p->is_object()) {
      auto f = p->find(fieldKey);
      if (f != p->end()) value = *f;
    }
    Json& nested = out[parentKey];
    if (!nested.is_object()) nested = Json::object();
    nested[fieldKey] = std::move(value);
  }
  return out;
}

// Only the overridden keys, in the keys' declared order (not the set's); a nested object stands
// where its first overridden field falls. Values are copied as they are, empty ones included.
Json overrideJson(const Dns& dns, const OrderedSet<DnsOverrideKey>& keys);
Json overrideJson(const Ntp& ntp, const OrderedSet<NtpOverrideKey>& keys);
Json overrideJson(const Sniffer& sniffer, const OrderedSet<SnifferOverrideKey>& keys);
Json overrideJson(const ProfileTun& tun, const OrderedSet<TunOverrideKey>& keys);

// The YAML text of overrideJson; an empty key set gives "{}\n".
QString overrideYaml(const Dns& dns, const OrderedSet<DnsOverrideKey>& keys);
QString overrideYaml(const Ntp& ntp, const OrderedSet<NtpOverrideKey>& keys);
QString overrideYaml(const Sniffer& sniffer, const OrderedSet<SnifferOverrideKey>& keys);

// What an edited override YAML gives: the new section and exactly the keys the YAML names, in
// document order. The caller replaces both the section and its key set.
struct DnsOverrideApplied {
  Dns dns;
  OrderedSet<DnsOverrideKey> keys;
  OV_RECORD(DnsOverrideApplied, field("dns", &DnsOverrideApplied::dns),
            field("keys", &DnsOverrideApplied::keys))
};
struct NtpOverrideApplied {
  Ntp ntp;
  OrderedSet<NtpOverrideKey> keys;
  OV_RECORD(NtpOverrideApplied, field("ntp", &NtpOverrideApplied::ntp),
            field("keys", &NtpOverrideApplied::keys))
};
struct SnifferOverrideApplied {
  Sniffer sniffer;
  OrderedSet<SnifferOverrideKey> keys;
  OV_RECORD(SnifferOverrideApplied, field("sniffer", &SnifferOverrideApplied::sniffer),
            field("keys", &SnifferOverrideApplied::keys))
};

// Reads edited YAML over the section. An empty document keeps the values and clears the keys.
// Throws YamlFormatException for text that is no YAML, MessageException for a document that is
// not a map, a nested section that is not a map or a key the section does not know, and
// JsonReadError for a value the section's reader refuses. Nothing changes on failure.
DnsOverrideApplied applyOverrideYaml(const Dns& dns, const QString& yaml);
NtpOverrideApplied applyOverrideYaml(const Ntp& ntp, const QString& yaml);
// Under "sniff" the protocol may be written in any case ("tls" is "sniff.TLS").
SnifferOverrideApplied applyOverrideYaml(const Sniffer& sniffer, const QString& yaml);

// The profile's own "dns" object with the override laid over it: "fallback-filter" merged field
// by field when both are objects, every other key replaced whole.
Json mergeDnsOverride(const Json& profileDns, const Json& override);
// The profile's own "sniffer" object with the override laid over it: the override's "sniff"
// protocols replace the profile's of the same upper-cased name; the others stay.
Json mergeSnifferOverride(const Json& profileSniffer, const Json& override);
// The profile's sniff map: "sniff" when it is a non-empty object, else the legacy "sniffing" list
// with "port-whitelist" as every protocol's ports.
Json rawSniff(const Json& profileSniffer);

}  // namespace ov
