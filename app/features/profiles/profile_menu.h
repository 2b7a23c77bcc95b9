#pragma once

// The entries of a profile card's menu by profile type, their labels and glyphs, the question
// asked before a profile is deleted, and the name a profile is exported under.

#include <QList>
#include <QString>

#include "app/l10n/l10n.h"
#include "app/models/glyph.h"
#include "app/models/profile.h"

namespace ov {

enum class ProfileMenuAction { edit, rename, runtimeConfig, extend, sync, more, copyLink, qrcode, exportFile, remove };

struct ProfileMenuEntry {
  ProfileMenuAction action = ProfileMenuAction::edit;
  QList<ProfileMenuEntry> children;  // the sub-menu of `more`
  bool destructive = false;
  bool operator==(const ProfileMenuEntry&) const = default;
};

// custom: Edit, Rename, Runtime config, Delete. file: Edit, Extend, More (Runtime config, Export
// file), Delete. url: Edit, Extend, Sync, More (Runtime config, Copy link, QR code, Export
// file), Delete.
QList<ProfileMenuEntry> profileMenuEntries(ProfileType type);

QString profileMenuLabel(ProfileMenuAction action, const AppLocalizations& t);
const Glyph& profileMenuGlyph(ProfileMenuAction action);

// Asked before deleting `profile`: the plain delete question when nobody uses it, else that it
// is still used by the users' display labels joined by ", ".
QString deleteProfileQuestion(const Profile& profile, const QList<Profile>& users, const AppLocalizations& t);

}  // namespace ov
