/*
 * Describes a profile card's menu as plain data and maps each action to its label and glyph.
 * profileMenuEntries picks the entries by profile type and nests some of them under `more`; the
 * label and glyph functions then translate the action of an entry. The delete question is built
 * apart from the menu, from a list of users that the caller supplies.
 */
#include "app/features/profiles/profile_menu.h"

#include <QStringList>

#include "app/models/path_glyph.h"

namespace ov {

QList<ProfileMenuEntry> profileMenuEntries(ProfileType type) {
  using A = ProfileMenuAction;
  const auto leaf = [](A action) { return ProfileMenuEntry{action, {}, false}; };
  // The only entry marked destructive; it closes the list for each type.
  const ProfileMenuEntry remove{A::remove, {}, true};
  // A custom profile gets a flat list and leaves here, so the code below serves the remaining
  // types.
  if (type == ProfileType::custom) return {leaf(A::edit), leaf(A::rename), leaf(A::runtimeConfig), remove};
  QList<ProfileMenuEntry> more{leaf(A::runtimeConfig)};
  // Added between the two shared entries, so that the export stays last in the sub-menu.
  if (type == ProfileType::url) more += {leaf(A::copyLink), leaf(A::qrcode)};
  more.append(leaf(A::exportFile));
  QList<ProfileMenuEntry> entries{leaf(A::edit), leaf(A::extend)};
  if (type == ProfileType::url) entries.append(leaf(A::sync));
  // The list is copied into the entry, so `more` has to be complete before this line.
  entries.append({A::more, more, false});
  entries.append(remove);
  return entries;
}

QString profileMenuLabel(ProfileMenuAction action, const AppLocalizations& t) {
  // Without a default case the compiler can warn about an action that has no label; a value
  // outside the enum falls through to the null string.
  switch (action) {
    case ProfileMenuAction::edit: return t.edit();
    case ProfileMenuAction::rename: return t.rename();
    case ProfileMenuAction::runtimeConfig: return t.runtimeConfig();
    case ProfileMenuAction::extend: return t.extend();
    case ProfileMenuAction::sync: return t.sync();
    case ProfileMenuAction::more: return t.more();
    case ProfileMenuAction::copyLink: return t.copyLink();
    case ProfileMenuAction::qrcode: return t.qrcode();
    case ProfileMenuAction::exportFile: return t.exportFile();
    case ProfileMenuAction::remove: return t.delete_();
  }
  return {};
}

// The glyphs are function-local statics: the first call builds them all, whichever action it asks
// for, and the returned reference stays valid until the program exits.
const Glyph& profileMenuGlyph(ProfileMenuAction action) {
  using R = GlyphRole;
  // On the 24 grid.
  static const Glyph pencil = pathGlyph({{R::line, "M4 20l4-1L19 8l-3-3L5 16z"}, {R::line, "M14 7l3 3"}});
  static const Glyph lines = pathGlyph({{R::line, "M5 9h14M5 15h10"}});
  // The pupil starts at 12,9 and runs down and back in two half arcs of radius 3, which makes a
  // circle around 12,12.
  static const Glyph eye = pathGlyph({{R::line, "M2 12c3-5 7-7 10-7s7 2 10 7c-3 5-7 7-10 7s-7-2-10-7z"},
                                      {R::body, "M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6z"}});
  static const Glyph puzzle = pathGlyph(
      {{R::line, "M5 8h4a2 2 0 1 1 4 0h4v4a2 2 0 1 1 0 4v4H5v-4a2 2 0 1 0 0-4z"}});
  static const Glyph circling = pathGlyph({{R::line, "M19 12a7 7 0 0 1-12 5M5 12a7 7 0 0 1 12-5"},
                                           {R::line, "M17 3v4h-4M7 21v-4h4"}});
  // The dots are 2 wide and start at x 7, 11 and 15, so their centres 8, 12 and 16 sit evenly
  // about the middle.
  static const Glyph moreDots = pathGlyph({{R::line, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"},
                                           {R::body, "M7 11h2v2H7zM11 11h2v2h-2zM15 11h2v2h-2z"}});
  static const Glyph sheets = pathGlyph({{R::line, "M8 8h11v12H8z"}, {R::line, "M5 16V4h11"}});
  static const Glyph qr = pathGlyph({{R::line, "M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4z"},
                                     {R::body, "M14 14h3v3h-3zM17 17h3v3h-3z"}});
  static const Glyph exportTray = pathGlyph({{R::line, "M4 14v6h16v-6"}, {R::line, "M12 16V4M8 8l4-4l4 4"}});
  static const Glyph bin = pathGlyph({{R::line, "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13"}});
  switch (action) {
    case ProfileMenuAction::edit: return pencil;
    case ProfileMenuAction::rename: return lines;
    case ProfileMenuAction::runtimeConfig: return eye;
    case ProfileMenuAction::extend: return puzzle;
    case ProfileMenuAction::sync: return circling;
    case ProfileMenuAction::more: return moreDots;
    case ProfileMenuAction::copyLink: return sheets;
    case ProfileMenuAction::qrcode: return qr;
    case ProfileMenuAction::exportFile: return exportTray;
    case ProfileMenuAction::remove: return bin;
  }
  // A reference must refer to something, so a value outside the enum gets the pencil.
  return pencil;
}

QString deleteProfileQuestion(const Profile& profile, const QList<Profile>& users, const AppLocalizations& t) {
  // The plain question uses the general word for a profile; only the in-use text names the profile
  // itself.
  if (users.isEmpty()) return t.deleteTip(t.profile());
  QStringList labels;
  for (const Profile& user : users) labels.append(user.realLabel());
  return t.providerInUse(profile.realLabel(), labels.join(QStringLiteral(", ")));
}

}  // namespace ov
