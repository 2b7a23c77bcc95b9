#pragma once

// The app's settings for the core's HTTPS interception, and the merged rules of the enabled
// MITM modules that travel with them to the core.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/mitm.h"

namespace ov {

// The merged rules of the enabled MITM modules: one text list per MitmList value, and whether
// any module's MITM section asks for HTTP/2.
struct MitmRules {
  QList<QString> hostname;
  QList<QString> urlRewrite;
  QList<QString> headerRewrite;
  QList<QString> bodyRewrite;
  QList<QString> mapLocal;
  QList<QString> requestBodyMock;
  QList<QString> clientSourceAddress;
  QList<QString> skipVerifyHostname;
  QList<QString> script;
  bool h2 = false;

  OV_RECORD(MitmRules, field("hostname", &MitmRules::hostname),
            field("urlRewrite", &MitmRules::urlRewrite),
            field("headerRewrite", &MitmRules::headerRewrite),
            field("bodyRewrite", &MitmRules::bodyRewrite), field("mapLocal", &MitmRules::mapLocal),
            field("requestBodyMock", &MitmRules::requestBodyMock),
            field("clientSourceAddress", &MitmRules::clientSourceAddress),
            field("skipVerifyHostname", &MitmRules::skipVerifyHostname),
            field("script", &MitmRules::script), field("h2", &MitmRules::h2))

  const QList<QString>& list(MitmList which) const;
  // One key per MitmList value, in MitmList order, each the value's key text holding its list.
  Json toJson() const;
};

// The core's MITM limits; "capture-entries" is the default capture limit.
inline constexpr qint64 kMitmDefaultCaptureEntries = 2000;
Json mitmLimits();

struct Mitm {
  bool enable = false;
  // Hosts to decrypt; "-" followed by a host excludes that host.
  QList<QString> hostname;
  bool skipServerCertVerify = false;
  bool autoQuicBlock = true;
  bool h2 = false;
  bool decryptUntrusted = false;  // decrypt without a trusted root fingerprint
  std::optional<QString> trustedFingerprint;
  bool capture = false;  // capture exchanges for the inspector
  std::optional<qint64> captureEntries;

  OV_RECORD(Mitm, field("enable", &Mitm::enable), field("hostname", &Mitm::hostname),
            field("skipServerCertVerify", "skip-server-cert-verify", &Mitm::skipServerCertVerify),
            field("autoQuicBlock", "auto-quic-block", &Mitm::autoQuicBlock),
            field("h2", &Mitm::h2),
            field("decryptUntrusted", "decrypt-untrusted", &Mitm::decryptUntrusted),
            field("trustedFingerprint", "trusted-fingerprint", &Mitm::trustedFingerprint),
            field("capture", &Mitm::capture),
            field("captureEntries", "capture-entries", &Mitm::captureEntries))

  // The host first, then the old entries without the host and its exclusion.
  Mitm decryptingHost(const QString& host) const;
  // The host's exclusion first, then the old entries without the host and its exclusion.
  Mitm excludingHost(const QString& host) const;
  // The core's "mitm" section from these settings and the modules' merged rules.
  Json coreJson(const MitmRules& rules) const;
  qint64 captureLimit() const { return captureEntries.value_or(kMitmDefaultCaptureEntries); }
};

}  // namespace ov
