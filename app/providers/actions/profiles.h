#pragma once

// The profiles action: adds profiles from subscription addresses, share links and files, keeps
// subscriptions fresh, deletes profiles with what they left behind, and records small changes
// of a profile (the proxy picked in a group, the last edit of a custom profile). Every stored
// profile's file has passed the core's validation.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "app/models/profile.h"
#include "app/providers/actions/action.h"
#include "app/providers/actions/profiles_environment.h"

namespace ov {

// Names a proxy may never take: the core's built-in outbounds and groups.
inline const QList<QString> kReservedProxyNames = {QStringLiteral("DIRECT"),     QStringLiteral("REJECT"),
                                                   QStringLiteral("REJECT-DROP"), QStringLiteral("COMPATIBLE"),
                                                   QStringLiteral("PASS"),       QStringLiteral("PASS-RULE"),
                                                   QStringLiteral("GLOBAL")};

// English texts of the failures of this action.
inline constexpr char kShareLinksInvalid[] = "No proxy could be read from the links";
inline constexpr char kShareLinkUnreadable[] = "No proxy could be read from ";
inline constexpr char kAddProfileTitle[] = "Add profile";

// The label of a profile made of several proxies: "HK and others (3 proxies)".
QString proxiesProfileLabel(const QString& firstName, qsizetype count);

// The record `now` with the fields an update's profile `given` changed of `before` (label,
// address, age secret key, auto-update and its interval); other edits made meanwhile stay.
Profile withUpdateEdits(const Profile& before, const Profile& given, const Profile& now);

class ProfilesAction final : public Action {
 public:
  using Action::Action;

  // Stores the profile; makes it current when there is no current profile.
  void putProfile(const Profile& profile);
  // A new custom profile, stored; answers its id.
  qint64 addCustomProfile(const QString& label);
  // One profile from a subscription address or one share link, under the profiles page's busy
  // flag; a failure is logged and shown as an alert, and nothing is stored.
  QCoro::Task<void> addProfileFromLink(QString url, QString label = {}, QString ageSecretKey = {});
  // The addresses become one subscription each, all share links together one file profile;
  // failures are listed at the end, the others stored.
  QCoro::Task<void> addProfilesFromLinks(QList<QString> links);
  // For the link form, which stays open over the profiles page until this answers true: one
  // link as addProfileFromLink (with its label and key), several as addProfilesFromLinks; the
  // page is left as it is. True when every link was stored.
  QCoro::Task<bool> addProfilesFromForm(QList<QString> links, QString label = {}, QString ageSecretKey = {});
  // A picked file, stored as it is under its file name.
  QCoro::Task<void> addProfileFromFile(QString fileName, QByteArray bytes);
  // Downloads a subscription again (from `profile`'s address and key, which may be new). Nothing
  // is stored unless the new content was fetched and read: then the record takes `profile`'s
  // changes, and edits made meanwhile survive; a profile deleted meanwhile leaves no file.
  // Failures reach the caller.
  QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
  // Every subscription, one after another; stops at the first failure.
  QCoro::Task<void> updateProfiles();
  // The subscriptions that are due; failures are logged and the next one is tried.
  QCoro::Task<void> autoUpdateProfiles();
  QCoro::Task<void> deleteProfile(qint64 id);
  // Deletes the profile's file and has the core drop what it keeps for it; never fails.
  QCoro::Task<void> clearEffect(qint64 id);
  void touchProfile(qint64 id);
  void updateCurrentSelectedMap(const QString& groupName, const QString& proxyName);
  QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes);
  // New content for the profile's file, checked by the core first (an encrypted one opened
  // with the profile's key); answers the profile with its new update time, not stored. The
  // core's complaint fails as MessageException and leaves the file as it was.
  QCoro::Task<Profile> saveProfileFile(Profile profile, QByteArray bytes);

  // The steps, for the import and the tests.
  QCoro::Task<Profile> download(Profile profile);
  QCoro::Task<Profile> fromShareLinks(Profile profile, QList<QString> links);
  // Runs load; an encrypted profile without a key asks for the key once and loads again.
  QCoro::Task<Profile> withAgeSecretKey(Profile profile, std::function<QCoro::Task<Profile>(Profile)> load);

 private:
  ProfilesEnvironment& env() const;
  void showProfiles() const;
  QCoro::Task<bool> addLink(QString url, QString label, QString ageSecretKey, bool showPage);
  QCoro::Task<bool> addLinks(QList<QString> links, bool showPage);
  QCoro::Task<void> updateSteps(Profile profile);
};

extern const ActionProvider<ProfilesAction> profilesActionProvider;

}  // namespace ov
