#pragma once

// A profile: one configuration the user can apply, downloaded from a subscription address
// (`url`), taken from a local file (`file`) or built field by field (`custom`). Its
// configuration lives in the profiles folder as "<id>.yaml".

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "app/common/exception.h"
#include "app/common/http_headers.h"
#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/enum/core_config.h"
#include "app/enum/profile.h"
#include "app/models/duration.h"
#include "app/models/profile_overrides.h"
#include "app/models/common/date_time_field.h"
#include "app/models/subscription_info.h"

namespace ov {

// Downloads an address through the subscription client; fails as the request failed.
using FileFetch = std::function<QCoro::Task<HttpFileResponse>(QString url)>;
// Checks a candidate file (its path and the profile's age secret key): nothing when it is
// acceptable, else the message to show. It may rewrite the file (a decrypted text).
using ProfileCheck = std::function<QCoro::Task<std::optional<QString>>(QString path, QString ageSecretKey)>;

inline constexpr Duration kDefaultAutoUpdateDuration{std::chrono::hours(24)};

// The largest profile file: the core reads none larger (32 MiB).
inline constexpr qint64 kMaxProfileBytes = 32LL * 1024 * 1024;

// Content that cannot be a profile, refused before the core sees it: a web page (a login or
// error page served in place of the subscription), or more than kMaxProfileBytes.
// The message is the English text; the user reads it in the table's language.
class ProfileContentException : public MessageException {
 public:
  enum class Reason { webPage, tooLarge };
  explicit ProfileContentException(Reason reason);
  Reason reason() const noexcept { return _reason; }

 private:
  Reason _reason;
};

// Whether a download is a web page rather than a profile: its first text (after a byte-order
// mark and blanks) opens an HTML document, or it opens with "<" and is labelled as HTML. A
// profile (YAML, or share links) never starts with "<".
bool isWebPage(const std::optional<QString>& contentType, const QByteArray& body);

namespace detail {
std::optional<DateTime> readLocalDate(const Json& j);
Json writeLocalDate(const std::optional<DateTime>& v);
// The age secret key is read by Profile::fromJson and its slot filled by Profile::toJson, which
// see the locked key beside it; the field's own conversions only hold its place in the key order.
QString ageSecretKeyUnread(const Json& j);
Json ageSecretKeySlot(const QString& v);
ProfileOverrides readProfileOverrides(const Json& j);
}  // namespace detail

struct Profile {
  qint64 id = 0;  // names the file; never changes
  ProfileType type = ProfileType::file;
  QString label;  // empty: the default label is shown
  std::optional<QString> currentGroupName;
  QString url;
  // Decrypts an age-encrypted subscription. Plain only in memory: JSON holds it sealed by the
  // data protection under "protectedAgeSecretKey", text forms show "***". Empty when there is
  // none or the stored one did not open here.
  QString ageSecretKey;
  std::optional<DateTime> lastUpdateDate;  // local time the file was last written
  Duration autoUpdateDuration = kDefaultAutoUpdateDuration;
  std::optional<SubscriptionInfo> subscriptionInfo;
  bool autoUpdate = true;
  OrderedMap<QString, QString> selectedMap;  // group name to picked member
  OrderedSet<QString> unfoldSet;             // groups shown unfolded
  std::optional<qint64> scriptId;
  OrderedMap<QString, QString> exitTargets;  // exit name to this profile's outbound
  std::optional<qint64> order;
  ProfileOverrides overrides;
  // The stored sealed key when this account or machine could not open it (a backup restored
  // elsewhere): written back unchanged until a key is entered (withAgeSecretKey), so that saving
  // never turns it into no key. Not part of the text form.
  QString lockedAgeSecretKey;

  OV_RECORD(Profile, field("id", &Profile::id), field("type", &Profile::type),
            field("label", &Profile::label), field("currentGroupName", &Profile::currentGroupName),
            field("url", &Profile::url),
            field("ageSecretKey", "protectedAgeSecretKey", &Profile::ageSecretKey, kSecret | kWriteOnly,
                  &detail::ageSecretKeyUnread, &detail::ageSecretKeySlot),
            field("lastUpdateDate", "lastUpdateDate", &Profile::lastUpdateDate, 0, &detail::readLocalDate,
                  &detail::writeLocalDate),
            field("autoUpdateDuration", &Profile::autoUpdateDuration),
            field("subscriptionInfo", &Profile::subscriptionInfo),
            field("autoUpdate", &Profile::autoUpdate), field("selectedMap", &Profile::selectedMap),
            field("unfoldSet", &Profile::unfoldSet), field("scriptId", &Profile::scriptId),
            field("exitTargets", &Profile::exitTargets), field("order", &Profile::order),
            field("overrides", "overrides", &Profile::overrides, 0, &detail::readProfileOverrides),
            // Last: the text form leaves it out (see toText).
            field("lockedAgeSecretKey", &Profile::lockedAgeSecretKey, kSecret | kNoJson))

  // Fails (JsonReadError) on a missing "id" or "autoUpdateDuration", an unknown type, a date that
  // is no ISO-8601 text and any value of the wrong type. An age secret key stored plain under
  // "ageSecretKey" (older documents) is read and sealed at the next write; a sealed key that no
  // longer opens (another account or machine) reads as empty and is kept in lockedAgeSecretKey.
  static Profile fromJson(const Json& json);
  // The sixteen keys. "protectedAgeSecretKey" holds the key sealed, else the locked key as it was
  // stored, else "". Throws DataProtectionError when a key must be sealed and no protection can
  // seal it.
  Json toJson() const;
  // Masks the age secret key and the credentials of the subscription address.
  QString toText() const;

  // The stored key could not be opened here; the user has to enter it again before an
  // age-encrypted subscription can be read.
  bool ageSecretKeyNeedsReentry() const { return ageSecretKey.isEmpty() && !lockedAgeSecretKey.isEmpty(); }
  // A copy holding the newly entered key, the empty text for none (the locked one is discarded).
  Profile withAgeSecretKey(const QString& key) const;

  // A profile added from an address, a file or a share link.
  static Profile normal(const QString& label = QString(), const QString& url = QString(),
                        const QString& ageSecretKey = QString());
  // A profile built field by field.
  static Profile custom(const QString& label);

  // The address's host when it is a web address, else the id.
  QString defaultLabel() const;
  QString realLabel() const;
  QString updatingKey() const { return QStringLiteral("profile_") + QString::number(id); }
  // The label as a file name (see safeFileName), with ".yaml" unless it ends in ".yaml"/".yml".
  QString exportFileName() const;

  // "<id>.yaml" in the profiles folder.
  QString filePath() const;
  // The file's path, after creating the file (empty) and its folders when missing.
  QString file() const;

  // Stores new content as the file: written to a fresh temporary file, checked there, and only
  // then put in place of the stored file (atomically); returns the profile with a new
  // `lastUpdateDate`. A check's message fails as MessageException and leaves the stored file as
  // it was; content over kMaxProfileBytes fails as ProfileContentException before any write.
  QCoro::Task<Profile> saveFile(QByteArray bytes, ProfileCheck check) const;
  // Downloads the subscription, relabels it from "content-disposition" when it has no label of
  // its own, takes "subscription-userinfo", expands an unlabelled gzip or zlib body and stores
  // it with saveFile. A web page, or a body (as sent or expanded) over kMaxProfileBytes, fails as
  // ProfileContentException. Any failure leaves the stored file as it was.
  QCoro::Task<Profile> update(FileFetch fetch, ProfileCheck check) const;
  // For a subscription whose file is missing: update; for any other profile: nothing.
  QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(FileFetch fetch, ProfileCheck check) const;
};
OV_RECORD_EXTERN(Profile);

// A profile switches off one global added rule.
struct DisabledRule {
  qint64 profileId = 0;
  qint64 ruleId = 0;
  OV_RECORD(DisabledRule, field("profileId", &DisabledRule::profileId), field("ruleId", &DisabledRule::ruleId))
};

// The first profile with the id; nothing for an absent id.
std::optional<Profile> getProfile(const QList<Profile>& profiles, std::optional<qint64> id);
// The profile with a label no other profile of the list bears (at most 64 characters, never
// empty).
Profile optimizeLabel(const QList<Profile>& profiles, const Profile& profile);

}  // namespace ov
