/*
 * Runs the icon set actions against a stored database and local servers: importing from a file's
 * text or from an address, and syncing a set that is already stored. Each test starts an action,
 * waits for it on the event loop and then reads the stored sets back, because what is kept matters
 * as much as what is returned. A set from an address is identified by that address, so importing
 * it again updates the one record, while file imports have no address and add a new set each time.
 * Refused or overtaken downloads must leave the stored state as it was.
 */
#include "app/common/http_body.h"
#include "app/providers/actions/icon_sets.h"
#include "tests/app/providers/resources/resources_fixture.h"

namespace ov::test {
namespace {

class IconSetsActionTest : public ResourcesTest {
 protected:
  IconSetsAction& iconSets() { return *container().read(iconSetsActionProvider); }
  // Keeps the order of the icons, so comparisons check the order too.
  static QList<QString> urlsOf(const IconSet& set) {
    QList<QString> out;
    for (const IconSetIcon& icon : set.icons) out << icon.url;
    return out;
  }
};

TEST_F(IconSetsActionTest, AnImportedFileIsNamedByTheDocumentElseByItsFileStem) {
  struct Case {
    const char* fileName;
    QByteArray documentName;
    QString expected;
  };
  // Just the last suffix is cut, so "flags.v2.json" gives "flags.v2", and a leading dot does not
  // begin a suffix. A name in the document wins over the file name and is trimmed; with neither, a
  // fixed name is used.
  const QList<Case> cases = {
      {"flags.v2.json", "", u"flags.v2"_qs},
      {".icons", "", u".icons"_qs},
      {"plain", "", u"plain"_qs},
      {"flags.json", "  World flags ", u"World flags"_qs},
      {"", "", u"Icon sets"_qs},
  };
  for (const Case& c : cases) {
    const IconSet set = await(iconSets().importContent(
        QString::fromUtf8(c.fileName), QString::fromUtf8(iconDocument(c.documentName, {"https://i.test/hk.png"}))));
    EXPECT_EQ(set.name, c.expected) << c.fileName;
    EXPECT_TRUE(set.url.isEmpty());
    EXPECT_TRUE(set.lastUpdateTime.has_value());
  }
  // Every import added a set, even though the icons are the same each time.
  EXPECT_EQ(storedSets().size(), cases.size());
}

TEST_F(IconSetsActionTest, DocumentsThatAreNotIconSetsAreRefusedAndNothingIsStored) {
  // Four ways to fail: broken JSON, JSON that is not an object, an empty icon list, and a list
  // whose addresses are all ftp, which leaves no usable icon.
  for (const QByteArray& text : {QByteArray("{not json"), QByteArray("[1]"), QByteArray(R"({"icons":[]})"),
                                 iconDocument("ftp only", {"ftp://i.test/a.png", "ftp://i.test/b.png"})}) {
    EXPECT_EQ(failureText(iconSets().importContent(u"x.json"_qs, QString::fromUtf8(text))), u"Not a valid icon set"_qs)
        << text.constData();
  }
  serve("/bad.json", "<html>");
  EXPECT_EQ(failureText(iconSets().importUrl(url("/bad.json"), {})), u"Not a valid icon set"_qs);
  EXPECT_TRUE(storedSets().isEmpty());
}

TEST_F(IconSetsActionTest, AnImportedAddressIsNamedByTypedNameDocumentOrPath) {
  serve("/sets/flags.json", iconDocument("", {"https://i.test/a.png"}));
  serve("/sets/", iconDocument("", {"https://i.test/a.png"}));
  serve("/", iconDocument("", {"https://i.test/a.png"}));
  serve("/named", iconDocument("Named set", {"https://i.test/a.png"}));
  struct Case {
    const char* path;
    QString typed;
    QString expected;
  };
  // Without a name in the document the last part of the path is used, less its suffix: "/sets/"
  // gives "sets", and "/" has no part to use. The order matters for the last two, as the second
  // must find the set the first one stored.
  const QList<Case> cases = {
      {"/sets/flags.json", {}, u"flags"_qs},
      {"/sets/", {}, u"sets"_qs},
      {"/", {}, u"Icon sets"_qs},
      {"/named", {}, u"Named set"_qs},
      {"/named", u"Mine"_qs, u"Mine"_qs},  // the same address again: renamed, not added
  };
  for (const Case& c : cases) {
    const IconSet set = await(iconSets().importUrl(url(c.path), c.typed));
    EXPECT_EQ(set.name, c.expected) << c.path;
    EXPECT_EQ(set.url, url(c.path));
  }
  // Five imports leave four sets, because "/named" was imported twice.
  EXPECT_EQ(storedSets().size(), 4);
}

TEST_F(IconSetsActionTest, ImportingAnAddressTwiceRefreshesTheOneSet) {
  serve("/set.json", iconDocument("Set", {"https://i.test/a.png"}));
  const IconSet first = await(iconSets().importUrl(url("/set.json"), {}));
  serve("/set.json", iconDocument("Set", {"https://i.test/b.png", "https://i.test/c.png"}));
  const IconSet second = await(iconSets().importUrl(url("/set.json"), u"Renamed"_qs));
  EXPECT_EQ(second.id, first.id);
  const QList<IconSet> stored = storedSets();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].name, u"Renamed"_qs);
  // The new icons replace the old ones; a.png is gone rather than merged in.
  EXPECT_EQ(urlsOf(stored[0]), (QList<QString>{u"https://i.test/b.png"_qs, u"https://i.test/c.png"_qs}));
}

// What happens to the stored set while its sync downloads.
TEST_F(IconSetsActionTest, ASyncGivesWayToChangesMadeWhileItDownloads) {
  // Holds its reply until release is called, which gives the test a moment in mid-download to
  // change the stored set.
  HoldingServer holding;
  IconSet base;
  base.id = 4242;
  base.name = u"Flags"_qs;
  base.url = holding.url(u"/flags.json"_qs);
  base.icons = {IconSetIcon{u"old"_qs, u"https://i.test/old.png"_qs}};
  base.lastUpdateTime = DateTime::now() - std::chrono::hours(100);

  struct Case {
    const char* name;
    std::function<void(IconSet&)> meanwhile;  // empty: the set is deleted
    std::optional<QString> storedName;        // none: nothing stored
    QList<QString> storedUrls;
  };
  // A rename survives and the new icons still arrive. After a change of address the download
  // belongs to the old one, so the old icons stay. A deleted set is not brought back.
  const QList<Case> cases = {
      {"deleted", {}, std::nullopt, {}},
      {"renamed", [](IconSet& s) { s.name = u"Renamed"_qs; }, u"Renamed"_qs, {u"https://i.test/new.png"_qs}},
      {"moved to another address", [](IconSet& s) { s.url = u"https://elsewhere.test/x.json"_qs; }, u"Flags"_qs,
       {u"https://i.test/old.png"_qs}},
  };
  for (const Case& c : cases) {
    // The sets share one id, so each case starts again from the same record.
    storeSet(base);
    ov::testing::Outcome<IconSet> outcome;
    auto running = ov::testing::watch(iconSets().sync(base), &outcome);
    // The change must come after the sync has sent its request; made earlier, it would not test a
    // change during the download.
    ASSERT_TRUE(holding.waitForRequest()) << c.name;
    if (c.meanwhile) {
      IconSet changed = base;
      c.meanwhile(changed);
      storeSet(changed);
    } else {
      await(database->run([](SqliteConnection& conn) { conn.run(u"DELETE FROM \"icon_sets\""_qs); }));
    }
    // The document's name must not show up in the stored set: a sync takes the icons and leaves
    // the name alone.
    holding.release(iconDocument("Ignored", {"https://i.test/new.png"}));
    ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome)) << c.name;
    ov::testing::rethrowIfFailed(outcome);
    const QList<IconSet> stored = storedSets();
    if (!c.storedName) {
      EXPECT_TRUE(stored.isEmpty()) << c.name;
    } else {
      ASSERT_EQ(stored.size(), 1) << c.name;
      EXPECT_EQ(stored[0].name, *c.storedName) << c.name;
      EXPECT_EQ(urlsOf(stored[0]), c.storedUrls) << c.name;
    }
    // Empties the table, so that the next case counts its own set alone.
    await(database->run([](SqliteConnection& conn) { conn.run(u"DELETE FROM \"icon_sets\""_qs); }));
  }
}

TEST_F(IconSetsActionTest, ADownloadAboveTheSizeCapIsRefusedAndTheSetKept) {
  IconSet set;
  set.id = 77;
  set.name = u"Big"_qs;
  set.url = url("/big.json");
  set.icons = {IconSetIcon{u"a"_qs, u"https://i.test/a.png"_qs}};
  storeSet(set);
  // The size given is one byte above the cap while the body is a single character, so the test
  // needs no huge buffer.
  server.routes["/big.json"] = Route{httpResponse(200, "OK", {}, "{", kMaxDecompressedBodyBytes + 1), false};
  EXPECT_ANY_THROW(await(iconSets().sync(set)));
  const QList<IconSet> stored = storedSets();
  ASSERT_EQ(stored.size(), 1);
  // The failed sync has not touched the icons stored before it.
  EXPECT_EQ(urlsOf(stored[0]), QList<QString>{u"https://i.test/a.png"_qs});
}

}  // namespace
}  // namespace ov::test
