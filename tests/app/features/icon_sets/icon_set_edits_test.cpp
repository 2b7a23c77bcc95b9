#include "app/features/icon_sets/icon_set_edits.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

QList<IconSetIcon> iconsNamed(const QList<QString>& names) {
  QList<IconSetIcon> out;
  for (const QString& n : names) out.append(IconSetIcon{n, u"https://i.test/"_s + n});
  return out;
}

QList<QString> namesOf(const QList<IconSetIcon>& icons) {
  QList<QString> out;
  for (const IconSetIcon& i : icons) out.append(i.name);
  return out;
}

TEST(IconSetEdits, ThePreviewMatchesEveryTermOfTheQueryInTheLabels) {
  const QList<IconSetIcon> icons =
      iconsNamed({u"left_arrow.png"_s, u"right_arrow.png"_s, u"Arrow_Up.svg"_s, u"leftover.png"_s, u"arrow.left"_s});
  const struct {
    QString query;
    QList<QString> names;
  } cases[] = {
      {u"arrow left"_s, {u"left_arrow.png"_s}},  // two terms, in either order; "arrow.left" reads "arrow"
      {u"ARROW"_s, {u"left_arrow.png"_s, u"right_arrow.png"_s, u"Arrow_Up.svg"_s, u"arrow.left"_s}},
      {u"  left  "_s, {u"left_arrow.png"_s, u"leftover.png"_s}},
      {u"png"_s, {}},  // the extension is not part of the label
      {u"w u"_s, {u"Arrow_Up.svg"_s}},  // inside words; "_" reads as a space
      {u""_s, {u"left_arrow.png"_s, u"right_arrow.png"_s, u"Arrow_Up.svg"_s, u"leftover.png"_s, u"arrow.left"_s}},
      {u"zebra"_s, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(namesOf(iconsMatching(icons, SearchQuery(c.query))), c.names) << c.query.toStdString();
}

TEST(IconSetEdits, OnlyARemoteSetOffersSync) {
  using E = IconSetMenuEntry;
  IconSet local;
  IconSet remote;
  remote.url = u"https://i.test/set.json"_s;
  EXPECT_EQ(iconSetMenuEntries(local), (std::vector<E>{E::options, E::remove}));
  EXPECT_EQ(iconSetMenuEntries(remote), (std::vector<E>{E::sync, E::options, E::remove}));
}

TEST(IconSetEdits, ALocalNameMustNotBeBlank) {
  const AppLocalizationsEn t;
  EXPECT_EQ(iconSetNameIssue(u""_s, t), u"Name cannot be empty"_s);
  EXPECT_EQ(iconSetNameIssue(u"   "_s, t), u"Name cannot be empty"_s);
  EXPECT_EQ(iconSetNameIssue(u" Flags "_s, t), std::nullopt);
}

TEST(IconSetEdits, ARemoteSetKeepsItsNameWhenTheFormsIsEmptyAndDownloadsOnlyANewAddress) {
  IconSet set;
  set.id = 7;
  set.name = u"Flags"_s;
  set.url = u"https://i.test/flags.json"_s;
  set.icons = iconsNamed({u"hk.png"_s});
  const struct {
    QString name, url;
    QString expectedName, expectedUrl;
    bool download;
  } cases[] = {
      {u""_s, u"https://i.test/flags.json"_s, u"Flags"_s, u"https://i.test/flags.json"_s, false},
      {u"  World "_s, u" https://i.test/flags.json "_s, u"World"_s, u"https://i.test/flags.json"_s, false},
      {u""_s, u"https://j.test/other.json"_s, u"Flags"_s, u"https://j.test/other.json"_s, true},
      {u"Other"_s, u"https://j.test/other.json"_s, u"Other"_s, u"https://j.test/other.json"_s, true},
  };
  for (const auto& c : cases) {
    const IconSetOptionsEdit edit = editedRemoteIconSet(set, c.name, c.url);
    EXPECT_EQ(edit.set.name, c.expectedName) << c.name.toStdString();
    EXPECT_EQ(edit.set.url, c.expectedUrl) << c.url.toStdString();
    EXPECT_EQ(edit.download, c.download) << c.url.toStdString();
    EXPECT_EQ(edit.set.id, 7);
    EXPECT_EQ(edit.set.icons, set.icons) << "the icons change only by a download";
  }
}

}  // namespace
}  // namespace ov::test
