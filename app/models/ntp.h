#pragma once

// The NTP section of the core's configuration, as a profile's overrides hold it.

#include <QString>

#include "app/common/record.h"

namespace ov {

struct Ntp {
  bool enable = false;
  QString server = QStringLiteral("pool.ntp.org");
  qint64 port = 123;
  qint64 interval = 30;  // minutes between syncs
  QString dialerProxy;   // a proxy name
  bool writeToSystem = false;

  OV_RECORD(Ntp, field("enable", &Ntp::enable), field("server", &Ntp::server),
            field("port", &Ntp::port), field("interval", &Ntp::interval),
            field("dialerProxy", "dialer-proxy", &Ntp::dialerProxy),
            field("writeToSystem", "write-to-system", &Ntp::writeToSystem))

  // Never fails on damage: damaged values take their defaults and are logged under "ntp config".
  static Ntp safeNtpFromJson(const Json& json);
};

}  // namespace ov
