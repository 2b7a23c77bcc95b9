/*
 * Checks a profile's menu, the question asked before a deletion and the file name of an export.
 * The menu is a tree of entries whose shape depends on the profile type; a helper flattens it into
 * one line of labels, so a single comparison covers order, nesting and wording. Nothing is
 * displayed or deleted.
 */
#include "app/features/profiles/profile_menu.h"

#include <QStringList>

#include <gtest/gtest.h>

#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

const AppLocalizationsEn menuTexts;

// "Edit, Extend, More (Runtime config, Export file), Delete".
QString outline(const QList<ProfileMenuEntry>& entries) {
  QStringList parts;
  for (const auto& e : entries) {
    QString part = profileMenuLabel(e.action, menuTexts);
    // Recurses into a submenu and puts its entries in brackets after the parent's label, so a
    // moved or re-nested entry changes the text.
    if (!e.children.isEmpty()) part += u" ("_s + outline(e.children) + u")"_s;
    parts.append(part);
  }
  return parts.join(u", "_s);
}

TEST(ProfileMenu, EntriesByType) {
  EXPECT_EQ(outline(profileMenuEntries(ProfileType::url)),
            u"Edit, Extend, Sync, More (Runtime config, Copy link, QR code, Export file), Delete"_s);
  EXPECT_EQ(outline(profileMenuEntries(ProfileType::file)), u"Edit, Extend, More (Runtime config, Export file), Delete"_s);
  EXPECT_EQ(outline(profileMenuEntries(ProfileType::custom)), u"Edit, Rename, Runtime config, Delete"_s);
}

TEST(ProfileMenu, OnlyDeleteIsDestructive) {
  for (ProfileType type : {ProfileType::url, ProfileType::file, ProfileType::custom}) {
    // Covers the top level; the entries inside "More" are not visited by this loop.
    const auto entries = profileMenuEntries(type);
    for (qsizetype i = 0; i < entries.size(); ++i)
      EXPECT_EQ(entries[i].destructive, entries[i].action == ProfileMenuAction::remove);
    // Delete has to stay at the end for each type, away from the everyday actions.
    EXPECT_EQ(entries.last().action, ProfileMenuAction::remove);
  }
}

TEST(DeleteProfileQuestion, NamesTheUsersWhenOthersUseIt) {
  Profile sub = Profile::normal(u"Sub"_s, u"http://127.0.0.1/s"_s);
  Profile a = Profile::custom(u"A"_s);
  Profile b = Profile::custom(u""_s);
  b.id = 7;  // no label: its default label, the id
  // With no users the short question is asked, and it doesn't name the profile.
  EXPECT_EQ(deleteProfileQuestion(sub, {}, menuTexts), u"Are you sure you want to delete this Profile?"_s);
  // The users are joined with commas in the order given; the one without a label appears as its
  // id, 7.
  EXPECT_EQ(deleteProfileQuestion(sub, {a, b}, menuTexts),
            u"Sub is still used by A, 7, which will not work properly once it is deleted. Are you sure you want to delete it?"_s);
}

TEST(ProfileExportFileName, YamlAppendedUnlessItEndsInAYamlExtensionOfAnyCase) {
  const struct {
    QString label, name;
  } cases[] = {{u"Sub"_s, u"Sub.yaml"_s}, {u"Home.YML"_s, u"Home.YML"_s}, {u"x.Yaml"_s, u"x.Yaml"_s}, {u"a.txt"_s, u"a.txt.yaml"_s}};
  // The extension is matched in any case but kept as typed. Another extension is not replaced:
  // "a.txt" becomes "a.txt.yaml".
  for (const auto& c : cases) EXPECT_EQ(Profile::normal(c.label).exportFileName(), c.name);
}

}  // namespace
}  // namespace ov
