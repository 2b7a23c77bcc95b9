#pragma once

// The checks of the profile editor and of the link form, and the profile an editor's confirm
// stores.

#include <QString>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/profile.h"

namespace ov {

// None for a non-empty name (not trimmed: a name of spaces passes), else the name-missing text.
std::optional<QString> validateProfileName(const AppLocalizations& t, const QString& value);

// None for a web address or a proxy share link (not trimmed); the empty-link text for an absent
// or empty text; the not-a-link text for anything else.
std::optional<QString> validateProfileLink(const AppLocalizations& t, const std::optional<QString>& value);

enum class ProfileField { label, url, autoUpdateInterval };

struct ProfileIssue {
  ProfileField field = ProfileField::label;
  QString message;
  bool operator==(const ProfileIssue&) const = default;
};

// The editor's texts as typed.
struct ProfileEditInput {
  QString label;
  QString url;
  QString ageSecretKey;
  QString interval;  // whole minutes
  bool autoUpdate = false;
};

// The editor's interval text of a duration: whole minutes, the remainder dropped.
QString intervalText(Duration duration);

// The first problem of the input for a profile of `type`: the name, then (subscriptions only)
// the address, then (auto-update on) the interval.
std::optional<ProfileIssue> profileEditIssue(ProfileType type, const ProfileEditInput& input, const AppLocalizations& t);

// `base` with the input: name and address as typed, the key trimmed, the interval when it is a
// whole number of at least 1 minute (else the base's), the switch.
Profile editedProfile(const Profile& base, const ProfileEditInput& input);

// The address or the key differ: the subscription has to be downloaded again.
bool profileSourceChanged(const Profile& base, const Profile& edited);

}  // namespace ov
