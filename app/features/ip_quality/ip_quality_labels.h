#pragma once

// The words and tones the IP-quality views show for an address's verdict: its type, its level,
// its flags, its ASN, why a source gave no answer, and the address itself when hidden.

#include <QList>
#include <QString>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/ip_quality.h"

namespace ov {

// The text shown in place of an address while "Hide IP" is on.
inline constexpr char16_t kMaskedIp[] = u"*****";
// What a row shows when there is no value.
inline constexpr char16_t kNoValue[] = u"—";

QString ipTypeLabel(const AppLocalizations& l10n, IpType type);
QString ipQualityLevelLabel(const AppLocalizations& l10n, IpQualityLevel level);

// The colour a level is drawn in; `plain` keeps the surrounding text colour.
enum class IpLevelTone { plain, success, error };
IpLevelTone ipQualityLevelTone(IpQualityLevel level);

QString ipSourceStatusLabel(const AppLocalizations& l10n, IpQualitySourceStatus status);

// The flags that are set, in the order Tor, abuse history, VPN, proxy.
QList<QString> ipFlagLabels(const AppLocalizations& l10n, const IpQuality& quality);

// "AS" directly followed by the number; none without one.
std::optional<QString> ipAsnText(const std::optional<qint64>& asn);

// The address, or the mask while hidden.
QString shownIp(const QString& ip, bool hide);

}  // namespace ov
