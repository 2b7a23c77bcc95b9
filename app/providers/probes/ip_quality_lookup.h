#pragma once

// What kind of network an address belongs to, who announces it and whether public services
// flag it, from six public IP-information services asked in four tiers: tier 1 at once, each
// later tier a second after the previous one or as soon as nothing is pending. The first answer
// that declares a network type wins and aborts the rest; otherwise, once every source has
// answered or failed, the first answer that only assumed "residential"; otherwise the lookup
// fails listing each source that failed and why.

#include <QList>
#include <QNetworkAccessManager>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/common/future.h"
#include "app/common/json.h"
#include "app/models/ip_quality.h"
#include "app/providers/state/container.h"

namespace ov {

// The limit of one request and the step between tiers.
inline constexpr std::chrono::milliseconds kIpQualityRequestLimit{8000};
inline constexpr std::chrono::milliseconds kIpQualityTierStep{1000};

// One service: its base address (scheme and host) and the name shown for it.
struct IpQualityService {
  QString base;
  QString label;
  friend bool operator==(const IpQualityService&, const IpQualityService&) = default;
};
// A setting: one service per source, in the sources' order of declaration (tests point them at
// loopback).
class IpQualityServices final : public AutoDisposeNotifierMixin<QList<IpQualityService>> {
 public:
  QList<IpQualityService> build(Ref&) override;
};
extern const NotifierProvider<IpQualityServices> ipQualityServicesProvider;  // keep-alive

// Aborts every request of a lookup at once; cancelling twice does nothing more.
class IpQualityCancel final {
 public:
  void cancel();
  bool isCancelled() const { return _cancelled; }
  // Runs `abort` on cancellation (at once when already cancelled); returns its id for `remove`.
  int onCancel(std::function<void()> abort);
  void remove(int id);

 private:
  bool _cancelled = false;
  int _next = 0;
  QList<std::pair<int, std::function<void()>>> _aborts;
};

struct IpQualitySourceFailure {
  IpQualitySource source;
  IpQualitySourceStatus status;
  friend bool operator==(const IpQualitySourceFailure&, const IpQualitySourceFailure&) = default;
};

// Every source failed and none assumed a type; the failures in the sources' declared order.
class IpQualityLookupException final : public std::runtime_error {
 public:
  explicit IpQualityLookupException(QList<IpQualitySourceFailure> failures);
  const QList<IpQualitySourceFailure>& failures() const { return _failures; }

 private:
  QList<IpQualitySourceFailure> _failures;
};

// A source's refusal of its own answer.
class IpQualitySourceError final : public std::runtime_error {
 public:
  explicit IpQualitySourceError(IpQualitySourceStatus status) : std::runtime_error("ip quality source"), status(status) {}
  IpQualitySourceStatus status;
};

// What one source's answer says: `inferred` when it named no type and "residential" was assumed.
struct IpQualityAnswer {
  bool inferred = false;
  IpQuality quality;
};

// The address one source is asked at for `ip` (percent-encoded into the path or query).
QString ipQualityUrl(IpQualitySource source, const QString& base, const QString& ip);
// Reads one source's decoded answer about `ip`: none when it tells no network type; throws
// IpQualitySourceError for the answers the source itself refuses.
std::optional<IpQualityAnswer> readIpQuality(IpQualitySource source, const QString& ip, const Json& object);

// Looks `ip` up at `services` (one per source, in declared order) through `client`; every
// request carries `cancel`. Completes with the quality or fails with IpQualityLookupException.
SharedFuture<IpQuality> lookupIpQuality(QNetworkAccessManager& client, QString ip, std::shared_ptr<IpQualityCancel> cancel,
                                        QList<IpQualityService> services);

}  // namespace ov
