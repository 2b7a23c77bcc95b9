#pragma once

// Arguments of the core's configuration methods that the settings patch produces.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/enum.h"
#include "app/models/tun.h"

namespace ov {

// Options of "config.setup" and "config.update" (written only).
struct CoreOptions {
  QString testUrl;
  bool skipCertVerify = false;
  qint64 delayTestTimeout = 0;  // milliseconds
  bool mitmCapture = false;

  OV_RECORD(CoreOptions, field("testUrl", "test-url", &CoreOptions::testUrl),
            field("skipCertVerify", "skip-cert-verify", &CoreOptions::skipCertVerify),
            field("delayTestTimeout", "delay-test-timeout", &CoreOptions::delayTestTimeout),
            field("mitmCapture", "mitm-capture", &CoreOptions::mitmCapture))
};

// The argument of "config.update" (written only). The controller secret and the proxy
// credentials are hidden in the text form.
struct UpdateParams {
  Tun tun;
  qint64 mixedPort = 7890;
  bool allowLan = false;
  FindProcessMode findProcessMode = FindProcessMode::strict;
  Mode mode = Mode::rule;
  LogLevel logLevel = LogLevel::error;
  std::optional<bool> ipv6;           // none unless the general override key is set
  std::optional<bool> tcpConcurrent;  // likewise
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  QString secret;
  std::optional<bool> unifiedDelay;  // likewise
  QList<QString> authentication;     // "user:password" entries
  bool geoAutoUpdate = true;
  qint64 geoUpdateInterval = 24;
  OrderedMap<QString, QString> geoXUrl;  // by "mmdb", "asn", "geoip", "geosite"
  CoreOptions options;

  OV_RECORD(UpdateParams, field("tun", &UpdateParams::tun),
            field("mixedPort", "mixed-port", &UpdateParams::mixedPort),
            field("allowLan", "allow-lan", &UpdateParams::allowLan),
            field("findProcessMode", "find-process-mode", &UpdateParams::findProcessMode),
            field("mode", &UpdateParams::mode),
            field("logLevel", "log-level", &UpdateParams::logLevel),
            field("ipv6", &UpdateParams::ipv6),
            field("tcpConcurrent", "tcp-concurrent", &UpdateParams::tcpConcurrent),
            field("externalController", "external-controller", &UpdateParams::externalController),
            field("secret", "secret", &UpdateParams::secret, kSecret),
            field("unifiedDelay", "unified-delay", &UpdateParams::unifiedDelay),
            field("authentication", "authentication", &UpdateParams::authentication, kSecret),
            field("geoAutoUpdate", "geo-auto-update", &UpdateParams::geoAutoUpdate),
            field("geoUpdateInterval", "geo-update-interval", &UpdateParams::geoUpdateInterval),
            field("geoXUrl", "geox-url", &UpdateParams::geoXUrl),
            field("options", &UpdateParams::options))

  // The sixteen keys in field order; "tun" in the core's form.
  Json toJson() const;
};

}  // namespace ov
