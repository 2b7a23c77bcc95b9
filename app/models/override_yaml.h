#pragma once

// A section's overridden keys as JSON and YAML text, edited YAML read back into the section and
// its key set, and the merges of the DNS and sniffer overrides into a profile's own sections.

#include <QString>

#include "app/common/record.h"
#include "app/enum/enum.h"
#include "app/models/dns.h"
#include "app/models/ntp.h"
#include "app/models/sniffer.h"
#include "app/models/tun.h"

namespace ov {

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
