#include "app/enum/ip_quality.h"

namespace ov {

QString ipQualitySourceLabel(IpQualitySource source) {
  switch (source) {
    case IpQualitySource::addressEcho:
      return QStringLiteral("ident.me");
    case IpQualitySource::geoFlags:
      return QStringLiteral("ip-api.com");
    case IpQualitySource::riskQuery:
      return QStringLiteral("ipquery.io");
    case IpQualitySource::privacyLookup:
      return QStringLiteral("iplocate.io");
    case IpQualitySource::proxyDetect:
      return QStringLiteral("proxycheck.io");
    case IpQualitySource::companyLookup:
      return QStringLiteral("ipapi.is");
  }
  return {};
}

}  // namespace ov
