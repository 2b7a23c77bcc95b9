#pragma once

// What the DNS pages show of each DNS override key: its name, its group, its help text, the keys
// the app-wide page offers, and the footer lines for settings the core does not carry out and
// for settings that running MITM modules take over.

#include <QList>
#include <QString>

#include <optional>

#include "app/enum/override_key.h"
#include "app/l10n/l10n.h"
#include "app/models/dns.h"
#include "app/providers/mitm.h"

namespace ov {

// The 15 keys of the app-wide page, in enumeration order.
const QList<DnsOverrideKey>& appDnsOverrideKeys();

// Core terms ("IPv6", "Nameserver") are the same in every language.
QString dnsKeyLabel(DnsOverrideKey key, const AppLocalizations& messages);
// "Options", "Fake-IP", "Nameserver" or "Fallback filter".
QString dnsKeyGroup(DnsOverrideKey key, const AppLocalizations& messages);
// The help text of the add sheet and the group footer; none for most keys. List and map keys
// keep theirs for their editors (dnsEditorDescription).
std::optional<QString> dnsKeyDescription(DnsOverrideKey key, const AppLocalizations& messages);
// The explanation a list or policy-map key's editor shows; none for other keys.
std::optional<QString> dnsEditorDescription(DnsOverrideKey key, const AppLocalizations& messages);

// The lines a group of `keys` gets under its footer for the keys the core reads and does not
// carry out (respect rules, prefer H3): each key's label, ": " and why, in the keys' order.
QList<QString> dnsCoreNotes(const QList<DnsOverrideKey>& keys, const AppLocalizations& messages);

// The lines a group of `keys` gets under its footer for what the modules in `takeover` replace:
// nameserver, default nameserver and fake-IP filter by key, then each of the takeover's policy
// patterns that `policy` (the section's nameserver policy, when the group shows it) holds.
QList<QString> dnsTakeoverNotes(const QList<DnsOverrideKey>& keys, const MitmTakeover& takeover,
                                const DnsPolicy& policy, const AppLocalizations& messages);

}  // namespace ov
