#include "app/models/ntp.h"

#include "app/common/converter.h"

namespace ov {

Ntp Ntp::safeNtpFromJson(const Json& json) {
  return decodeSalvaging(QStringLiteral("ntp config"), json,
                         [](const Json& j) { return ov::fromJson<Ntp>(j); });
}

}  // namespace ov
