/*
 * Checks the texts typed for a profile and turns them into a Profile value. profileEditIssue finds
 * the first problem and editedProfile builds the result; both read the interval through minutesOf,
 * so a text that the check refuses cannot replace the base's interval. The functions keep no state
 * and depend on their arguments alone.
 */
#include "app/features/profiles/profile_validation.h"

#include <chrono>

#include "app/common/string.h"

namespace ov {

namespace {

// A positive whole number of minutes, else none.
std::optional<qint64> minutesOf(const QString& text) {
  bool ok = false;
  // Empty text, "1.5" and a number too large for 64 bits clear `ok`; "0" and "-5" parse but fail
  // the lower bound.
  const qint64 minutes = text.toLongLong(&ok);
  if (!ok || minutes < 1) return std::nullopt;
  return minutes;
}

}  // namespace

std::optional<QString> validateProfileName(const AppLocalizations& t, const QString& value) {
  if (value.isEmpty()) return t.profileNameNullValidationDesc();
  return std::nullopt;
}

std::optional<QString> validateProfileLink(const AppLocalizations& t, const std::optional<QString>& value) {
  if (!value || value->isEmpty()) return t.emptyTip(t.link());
  // Wider than the editor's check, which takes web addresses only.
  if (isUrl(*value) || isShareLink(*value)) return std::nullopt;
  return t.invalidLinkTip();
}

QString intervalText(Duration duration) {
  // 90 seconds give "1"; 59 seconds give "0", which profileEditIssue refuses while auto-update is
  // on.
  return QString::number(std::chrono::duration_cast<std::chrono::minutes>(duration.value).count());
}

std::optional<ProfileIssue> profileEditIssue(ProfileType type, const ProfileEditInput& input, const AppLocalizations& t) {
  if (auto message = validateProfileName(t, input.label)) return ProfileIssue{ProfileField::label, *message};
  if (type != ProfileType::url) return std::nullopt;
  if (input.url.isEmpty()) return ProfileIssue{ProfileField::url, t.profileUrlNullValidationDesc()};
  if (!isUrl(input.url)) return ProfileIssue{ProfileField::url, t.profileUrlInvalidValidationDesc()};
  // With auto-update off a bad interval passes, and editedProfile then keeps the base's duration.
  if (!input.autoUpdate) return std::nullopt;
  if (input.interval.isEmpty())
    return ProfileIssue{ProfileField::autoUpdateInterval, t.profileAutoUpdateIntervalNullValidationDesc()};
  if (!minutesOf(input.interval))
    return ProfileIssue{ProfileField::autoUpdateInterval, t.profileAutoUpdateIntervalInvalidValidationDesc()};
  return std::nullopt;
}

Profile editedProfile(const Profile& base, const ProfileEditInput& input) {
  Profile edited = base;
  edited.label = input.label;
  edited.url = input.url;
  edited = edited.withAgeSecretKey(input.ageSecretKey.trimmed());
  // Compared after trimming: when the key is the same as before, its locked form is taken from the
  // base too.
  if (base.ageSecretKey == edited.ageSecretKey) edited.lockedAgeSecretKey = base.lockedAgeSecretKey;
  if (const auto minutes = minutesOf(input.interval)) edited.autoUpdateDuration = std::chrono::minutes(*minutes);
  edited.autoUpdate = input.autoUpdate;
  return edited;
}

// A new name, interval or auto-update switch does not count as a change of source.
bool profileSourceChanged(const Profile& base, const Profile& edited) {
  return base.url != edited.url || base.ageSecretKey != edited.ageSecretKey;
}

}  // namespace ov
