#include "app/features/ip_quality/ip_quality_labels.h"

namespace ov {

QString ipTypeLabel(const AppLocalizations& l10n, IpType type) {
  switch (type) {
    case IpType::residential: return l10n.ipTypeResidential();
    case IpType::mobile: return l10n.ipTypeMobile();
    case IpType::business: return l10n.ipTypeBusiness();
    case IpType::hosting: return l10n.ipTypeHosting();
  }
  return {};
}

QString ipQualityLevelLabel(const AppLocalizations& l10n, IpQualityLevel level) {
  switch (level) {
    case IpQualityLevel::good: return l10n.ipQualityGood();
    case IpQualityLevel::normal: return l10n.ipQualityNormal();
    case IpQualityLevel::risky: return l10n.ipQualityRisky();
  }
  return {};
}

IpLevelTone ipQualityLevelTone(IpQualityLevel level) {
  switch (level) {
    case IpQualityLevel::good: return IpLevelTone::success;
    case IpQualityLevel::normal: return IpLevelTone::plain;
    case IpQualityLevel::risky: return IpLevelTone::error;
  }
  return IpLevelTone::plain;
}

QString ipSourceStatusLabel(const AppLocalizations& l10n, IpQualitySourceStatus status) {
  switch (status) {
    case IpQualitySourceStatus::noType: return l10n.ipSourceNoType();
    case IpQualitySourceStatus::timeout: return l10n.timeout();
    case IpQualitySourceStatus::rateLimited: return l10n.ipSourceRateLimited();
    case IpQualitySourceStatus::failed: return l10n.serviceFailed();
    case IpQualitySourceStatus::ipMismatch: return l10n.ipSourceIpMismatch();
  }
  return {};
}

QList<QString> ipFlagLabels(const AppLocalizations& l10n, const IpQuality& quality) {
  QList<QString> out;
  if (quality.isTor) out.append(l10n.ipFlagTor());
  if (quality.isAbuser) out.append(l10n.ipFlagAbuser());
  if (quality.isVpn) out.append(l10n.ipFlagVpn());
  if (quality.isProxy) out.append(l10n.ipFlagProxy());
  return out;
}

std::optional<QString> ipAsnText(const std::optional<qint64>& asn) {
  if (!asn) return std::nullopt;
  return QStringLiteral("AS") + QString::number(*asn);
}

QString shownIp(const QString& ip, bool hide) { return hide ? QString::fromUtf16(kMaskedIp) : ip; }

}  // namespace ov
