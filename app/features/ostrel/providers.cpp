/*
 * Keeps the service's configurations as app profiles and builds the account controller.
 * PortManagedProfiles reaches profiles, files and the proxy through a set of functions, which
 * containerProfilePorts binds to the container's providers. Saving writes the file first and then
 * the record; removing stops the proxy before deleting a profile in use. The provider joins these
 * with the API client and the vault, and disposes the controller along with itself.
 */
#include "app/features/ostrel/providers.h"

#include <QFileInfo>

#include "app/common/path.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/setup.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"

namespace ov {

SubscriptionInfo ostrelSubscriptionInfo(const OstrelSubscription& subscription) {
  SubscriptionInfo info;
  info.upload = subscription.uploadBytes;
  info.download = subscription.downloadBytes;
  // An unlimited subscription is written with a total of 0, and a missing expiry as 0 as well. The
  // expiry stays in seconds.
  info.total = subscription.unlimited ? 0 : subscription.limitBytes;
  info.expire = subscription.expiresAt.value_or(0);
  return info;
}

Profile ostrelManagedRecord(const std::optional<Profile>& stored, const Profile& saved) {
  // The stored record is the base, so user changes to other fields survive. If the profile
  // vanished meanwhile, the saved one is used whole.
  Profile next = stored ? *stored : saved;
  next.label = saved.label;
  next.lastUpdateDate = saved.lastUpdateDate;
  next.subscriptionInfo = saved.subscriptionInfo;
  next.autoUpdate = false;
  return next;
}

std::optional<Profile> PortManagedProfiles::find(qint64 id) const {
  for (const Profile& profile : _ports.profiles())
    if (profile.id == id) return profile;
  return std::nullopt;
}

QCoro::Task<qint64> PortManagedProfiles::save(std::optional<qint64> presentId, OstrelSubscription subscription,
                                              Json config) {
  // An id whose profile no longer exists is treated like no id, and a new profile is made.
  std::optional<Profile> present = presentId ? find(*presentId) : std::nullopt;
  Profile profile = present ? *present : Profile::normal(subscription.name);
  profile.label = subscription.name;
  profile.subscriptionInfo = ostrelSubscriptionInfo(subscription);
  profile.autoUpdate = false;
  auto saving = _ports.saveFile(profile, QByteArray::fromStdString(config.dump()));
  const Profile saved = co_await std::move(saving);
  // Read again: the user may have changed the profile while the configuration came.
  const Profile record = ostrelManagedRecord(find(saved.id), saved);
  _ports.putProfile(record);
  // Only the profile in use needs applying again, and only after its new record is in place.
  if (_ports.currentProfileId() == std::optional<qint64>(record.id)) _ports.applyProfileDebounce();
  co_return record.id;
}

QCoro::Task<void> PortManagedProfiles::remove(QList<qint64> ids) {
  const std::optional<qint64> current = _ports.currentProfileId();
  // Stops the proxy only when the current profile is among those to go. If the stop fails, it
  // throws and nothing is deleted.
  if (current && ids.contains(*current)) co_await stop();
  for (const qint64 id : ids) co_await _ports.deleteProfile(id);
}

// Stops the proxy whichever profile is current, and deletes only once that has succeeded.
QCoro::Task<void> PortManagedProfiles::purge(QList<qint64> ids) {
  co_await stop();
  co_await remove(std::move(ids));
}

void PortManagedProfiles::activate(qint64 id) { _ports.setCurrentProfileId(id); }

bool PortManagedProfiles::contains(qint64 id) const { return find(id).has_value(); }

// The record alone is not enough: its configuration must also exist as a regular, non-empty file.
bool PortManagedProfiles::canReuse(qint64 id) const {
  if (!contains(id)) return false;
  const QFileInfo file(_ports.profilePath(id));
  return file.isFile() && file.size() > 0;
}

QCoro::Task<void> PortManagedProfiles::stop() {
  const bool stopped = co_await _ports.stopProxy();
  // Turns a refused stop into an exception, so that remove and purge end before their deletions.
  if (!stopped) throw OstrelApiException(QStringLiteral("network_stop_failed"));
}

OstrelProfilePorts containerProfilePorts(ProviderContainer& container) {
  // The functions keep this bare pointer, so the container must outlive them. Providers are read
  // at each call, not once here, so current values are seen.
  ProviderContainer* c = &container;
  OstrelProfilePorts ports;
  ports.profiles = [c] { return c->read(profilesProvider); };
  ports.currentProfileId = [c] { return c->read(currentProfileIdProvider); };
  ports.setCurrentProfileId = [c](qint64 id) { c->notifier(currentProfileIdProvider).setValue(id); };
  ports.saveFile = [c](Profile profile, QByteArray bytes) -> QCoro::Task<Profile> {
    co_return co_await c->read(profilesActionProvider)->saveProfileFile(std::move(profile), std::move(bytes));
  };
  ports.putProfile = [c](const Profile& profile) { c->read(profilesActionProvider)->putProfile(profile); };
  ports.deleteProfile = [c](qint64 id) -> QCoro::Task<void> { co_await c->read(profilesActionProvider)->deleteProfile(id); };
  ports.stopProxy = [c]() -> QCoro::Task<bool> { co_return co_await c->read(setupActionProvider)->setRunning(false); };
  ports.applyProfileDebounce = [c] { c->read(setupActionProvider)->applyProfileDebounce(); };
  ports.profilePath = [](qint64 id) { return appPath().getProfilePath(id); };
  return ports;
}

namespace {

// The controller is taken by value, so the coroutine keeps it alive until initialization ends.
// Nobody awaits the result, so a failure stops here.
QCoro::Task<void> initializeOstrelQuietly(std::shared_ptr<OstrelAccountController> controller) {
  try {
    co_await controller->initialize();
  } catch (...) {
  }
}

}  // namespace

// Returns without waiting for the task; initialization goes on in the event loop after its first
// suspension.
void initializeOstrelAccount(ProviderContainer& container) { initializeOstrelQuietly(container.read(ostrelAccountProvider)); }

const Provider<std::shared_ptr<OstrelAccountController>> ostrelAccountProvider(
    "ostrelAccountProvider",
    [](Ref& ref) {
      auto controller = std::make_shared<OstrelAccountController>(
          std::make_shared<OstrelApi>(), SecureOstrelVault(appSecureStorage()),
          std::make_shared<PortManagedProfiles>(containerProfilePorts(ref.container())));
      // The dispose callback holds a weak pointer, so it does not itself keep the controller
      // alive.
      std::weak_ptr<OstrelAccountController> weak = controller;
      ref.onDispose([weak] {
        if (auto alive = weak.lock()) alive->dispose();
      });
      return controller;
    },
    Lifetime::keepAlive);

}  // namespace ov
