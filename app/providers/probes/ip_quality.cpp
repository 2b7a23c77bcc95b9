#include "app/providers/probes/ip_quality.h"

#include <QHash>

#include <memory>

#include "app/common/clock.h"
#include "app/common/datetime.h"
#include "app/common/print.h"
#include "app/common/request.h"
#include "app/database/database.h"
#include "app/database/ip_qualities_dao.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/probes/ip_quality_lookup.h"

namespace ov {

using std::chrono::milliseconds;

const Provider<milliseconds> ipQualityMaxAgeProvider(
    "ipQualityMaxAgeProvider", [](Ref&) { return milliseconds(std::chrono::hours(72)); }, Lifetime::keepAlive);
const Provider<milliseconds> ipQualityFailureCooldownProvider(
    "ipQualityFailureCooldownProvider", [](Ref&) { return milliseconds(std::chrono::seconds(300)); },
    Lifetime::keepAlive);

namespace {

// What one member carries from build to build.
struct Member {
  // Set by a rebuild's dispose step; a build that finds it set is a refresh. A disposal leaves
  // it set only until the next turn of the loop, so a later first build reads the cache.
  bool refreshing = false;
};

QString failuresText(const IpQualityLookupException& e, const QList<IpQualityService>& services) {
  QList<QString> parts;
  for (const IpQualitySourceFailure& f : e.failures())
    parts.append(services.value(int(f.source)).label + u' ' + enumName(f.status));
  return parts.join(QStringLiteral(", "));
}

// Keeps the member alive until `at`, then invalidates it (a refresh); nothing when the member
// was disposed or rebuilt meanwhile.
void expireAt(Ref& ref, const std::shared_ptr<bool>& current, qint64 atMicros) {
  if (!*current) return;
  auto link = std::make_shared<KeepAliveLink>(ref.keepAlive());
  const qint64 left = std::max<qint64>(0, atMicros - appClock().nowMicros());
  TimerHandle timer = appClock().startTimer(milliseconds(left / 1000), [&ref, current] {
    if (*current) ref.invalidateSelf();
  });
  ref.onDispose([timer, link]() mutable {
    timer.cancel();
    link->close();
  });
}

QCoro::Task<IpQuality> buildIpQuality(Ref& ref, QString ip, std::shared_ptr<Member> member) {
  const bool refresh = std::exchange(member->refreshing, false);
  auto current = std::make_shared<bool>(true);
  ref.onDispose([member, current] {
    *current = false;
    member->refreshing = true;
    appClock().post([member] { member->refreshing = false; });
  });
  const milliseconds maxAge = ref.read(ipQualityMaxAgeProvider);
  const std::shared_ptr<ProfilesEnvironment> environment = ref.read(profilesEnvironmentProvider);
  Database* database = environment->database;

  if (!refresh) {
    std::optional<IpQualityRecord> record;
    std::exception_ptr readFailure;
    // Tasks are made outside the try blocks that await them (GCC 12 destroys such locals twice).
    auto reading = database->run([ip, maxAge](SqliteConnection& c) { return IpQualitiesDao::fresh(c, ip, maxAge); });
    try {
      record = co_await std::move(reading);
    } catch (...) {
      readFailure = std::current_exception();
    }
    if (readFailure)
      commonPrint().log(QStringLiteral("ip quality read failed: ") + compactError(readFailure), LogLevel::warning);
    if (record) {
      expireAt(ref, current, record->checkedAt.microsecondsSinceEpoch() + maxAge.count() * 1000);
      const IpQuality cached = record->quality;
      co_return cached;
    }
    if (!*current) throw StateError(QStringLiteral("ipQualityProvider(") + ip + QStringLiteral(") was disposed"));
  }

  auto cancel = std::make_shared<IpQualityCancel>();
  ref.onDispose([cancel] { cancel->cancel(); });
  const QList<IpQualityService> services = ref.read(ipQualityServicesProvider);
  std::optional<IpQuality> quality;
  std::exception_ptr failure;
  SharedFuture<IpQuality> looking = lookupIpQuality(environment->request->generalClient(), ip, cancel, services);
  try {
    quality = co_await looking;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const IpQualityLookupException& e) {
      if (*current) {
        commonPrint().log(QStringLiteral("ip quality lookup failed for ") + ip + QStringLiteral(": ") +
                              failuresText(e, services),
                          LogLevel::warning);
        // Held for the cool-down, so that views coming back see the failure without a lookup.
        auto link = std::make_shared<KeepAliveLink>(ref.keepAlive());
        TimerHandle timer =
            appClock().startTimer(ref.read(ipQualityFailureCooldownProvider), [link] { link->close(); });
        ref.onDispose([timer, link]() mutable {
          timer.cancel();
          link->close();
        });
      }
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }

  const DateTime checkedAt = DateTime::now();
  auto writing = database->run(
      [q = *quality, checkedAt, maxAge](SqliteConnection& c) { IpQualitiesDao::put(c, q, checkedAt, maxAge); });
  try {
    co_await std::move(writing);
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("ip quality write failed: ") + compactError(e), LogLevel::warning);
  }
  expireAt(ref, current, checkedAt.microsecondsSinceEpoch() + maxAge.count() * 1000);
  const IpQuality found = *quality;
  co_return found;
}

}  // namespace

const Family<QString, FutureProvider<IpQuality>> ipQualityProvider(
    "ipQualityProvider", [](const QString& ip, QString name) {
      auto member = std::make_shared<Member>();
      return std::make_unique<FutureProvider<IpQuality>>(
          std::move(name), [ip, member](Ref& ref) { return buildIpQuality(ref, ip, member); });
    });

void refreshIpQuality(ProviderContainer& container, const QString& ip) { container.invalidate(ipQualityProvider(ip)); }

}  // namespace ov
