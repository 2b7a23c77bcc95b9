#pragma once

// Checks of the texts typed into settings rows and list editors. Each returns nothing for a valid
// text and the message to show otherwise; a missing text counts as the empty text.

#include <QString>

#include <optional>

#include "app/l10n/l10n.h"

namespace ov {

using ValidationResult = std::optional<QString>;

// One port or a range "a-b" of one to five digits each, every number at most 65535. The order of
// the two ends is not checked ("9000-8000" passes), nor is 0 refused.
ValidationResult validatePortRange(const std::optional<QString>& value, const AppLocalizations& messages);

// An address range in CIDR form ("192.168.0.0/16", "2001:db8::/32").
ValidationResult validateCidr(const std::optional<QString>& value, const AppLocalizations& messages);

// "host:port" split at the last colon: the host empty (all addresses), a bracketed IPv6 address, or
// a host name or IPv4 address; the port 1..65535.
ValidationResult validateListenAddress(const std::optional<QString>& value, const AppLocalizations& messages);

// A domain name, an IPv4 address or an unbracketed IPv6 address.
ValidationResult validateHost(const std::optional<QString>& value, const AppLocalizations& messages);

// "geoip:…" or "rule-set:…" (any letter case) with anything after it, else a CIDR range.
ValidationResult validateIpMatcher(const std::optional<QString>& value, const AppLocalizations& messages);

// A host name of at most 253 characters whose dot-separated labels are 1..63 letters, digits,
// underscores and inner hyphens; a text with a colon is a host exactly when it is an IPv6 address.
bool isHostText(const QString& text);

// A numeric IPv6 address in one of the standard text forms, without a zone index.
bool isIpv6Text(const QString& text);

}  // namespace ov
