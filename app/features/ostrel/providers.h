#pragma once

// The account controller of the app (`ostrelAccountProvider`) and its bridge to the app's
// profiles: a managed profile is an ordinary file profile whose text is the configuration the
// service hands out for one subscription, validated by the core before it is stored, and
// re-applied when it is the current profile. Only profiles of the controller's map are touched.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/features/ostrel/account_controller.h"
#include "app/models/profile.h"
#include "app/providers/state/container.h"

namespace ov {

// What the bridge reads and calls of the rest of the app; the provider fills it from the
// container, tests with fakes.
struct OstrelProfilePorts {
  std::function<QList<Profile>()> profiles;
  std::function<std::optional<qint64>()> currentProfileId;
  std::function<void(qint64)> setCurrentProfileId;
  // The bytes checked by the core and saved as the profile's file; the profile with its new
  // update time (not stored). The core's refusal is a MessageException and leaves the old file.
  std::function<QCoro::Task<Profile>(Profile, QByteArray)> saveFile;
  // Stores the profile, its label made unique; makes it current when none is.
  std::function<void(const Profile&)> putProfile;
  std::function<QCoro::Task<void>(qint64)> deleteProfile;
  // Switches the proxy off; whether it is off.
  std::function<QCoro::Task<bool>()> stopProxy;
  std::function<void()> applyProfileDebounce;
  std::function<QString(qint64)> profilePath;
};

// The profile a save stores: `stored` (or `fresh` when there is no stored one) with the label,
// the update time and the subscription information of `saved` and automatic update off. The
// stored entry's other fields (selections, overrides changed meanwhile) stay.
Profile ostrelManagedRecord(const std::optional<Profile>& stored, const Profile& saved);
// The subscription information of a managed profile.
SubscriptionInfo ostrelSubscriptionInfo(const OstrelSubscription& subscription);

class PortManagedProfiles final : public OstrelManagedProfiles {
 public:
  explicit PortManagedProfiles(OstrelProfilePorts ports) : _ports(std::move(ports)) {}
  QCoro::Task<qint64> save(std::optional<qint64> presentId, OstrelSubscription subscription, Json config) override;
  QCoro::Task<void> remove(QList<qint64> ids) override;
  QCoro::Task<void> purge(QList<qint64> ids) override;
  void activate(qint64 id) override;
  bool contains(qint64 id) const override;
  bool canReuse(qint64 id) const override;
  QCoro::Task<void> stop() override;

 private:
  std::optional<Profile> find(qint64 id) const;
  OstrelProfilePorts _ports;
};

// The ports of the app: the profile list, the current profile, the profiles and setup actions.
OstrelProfilePorts containerProfilePorts(ProviderContainer& container);

// The app's controller (keep-alive): a fresh client, the app's secure storage and the profiles
// of the container; disposed with the container.
extern const Provider<std::shared_ptr<OstrelAccountController>> ostrelAccountProvider;

// The start-up's step: starts the controller's `initialize` without waiting for it (the service
// may take its full time-out) and ignores its failure, which the account page words when opened.
void initializeOstrelAccount(ProviderContainer& container);

}  // namespace ov
