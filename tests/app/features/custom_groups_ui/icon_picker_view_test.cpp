// The icon picker over the real icon tables: the suggested tab ranked by the group's name, the
// tab of the current icon, search, the background matching of large sets and its failure, the
// current icon's card, and remote addresses that give no picture.

#include "app/features/custom_profile/ui/icon_picker_view.h"

#include <QSemaphore>

#include "app/common/remote_icon_files.h"
#include "app/common/icon_bytes_cache.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/icon_grid.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/target_icon.h"
#include "app/database/icons_dao.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/status/null_status.h"
#include "tests/support/pending_page.h"
#include "toolkit/widgets/raw_image.h"
#include "tests/app/features/custom_groups_ui/custom_groups_fixture.h"
#include "tests/app/providers/log_capture.h"
#include "tests/app/request/loopback_server.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

#include <QTemporaryDir>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// A test can name the current icon by calling this again with the same name, since the address
// depends on nothing else.
IconSetIcon iconNamed(const QString& name) { return IconSetIcon{name, u"https://icons.example/"_s + name}; }

// Opens the picker over tables the test has filled, either mounted directly (open, openLoading) or
// pushed over a root page (push) when the result matters. The readers below look at the widgets in
// the tree, so expectations are about what is shown and not about the picker's inner state.
class IconPickerViewTest : public StoredProfilesViewTest {
 protected:
  // The matcher is set through a free function and would outlive the fixture; resetting it here
  // keeps a blocking or throwing one out of the next test.
  ~IconPickerViewTest() override { replaceIconNameMatcher(nullptr); }

  // Waits for the write, so a picker opened afterwards finds the set in its table.
  void storeSet(qint64 id, const QString& name, const QList<IconSetIcon>& icons) {
    IconSet set{id, name, QString(), icons, std::nullopt, id};
    await(database->run([set](SqliteConnection& c) { IconSetsDao::put(c, set); }));
  }
  void storeRecord(const QString& url) {
    await(database->run([url](SqliteConnection& c) { IconRecordsDao::put(c, url); }));
    // Moves the fixture's clock on by 5 ms, so that two records stored in a row do not fall on the
    // same instant.
    clock.advance(std::chrono::milliseconds(5));
  }
  // For tests that look at the loaded picker. While matching is held back, use openLoading
  // instead, because the wait here is for tiles or an empty status.
  void open(std::optional<QString> value, const QString& name, tk::Brightness brightness = tk::Brightness::light) {
    openLoading(std::move(value), name, brightness);
    untilLoaded();
  }
  // Open, its sets read, but its records and matches possibly still on their way.
  void openLoading(std::optional<QString> value, const QString& name, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<IconPickerView>(std::move(value), name), brightness);
    // A failed ASSERT in a helper returns from the helper, not from the test, so the caller's
    // expectations still run after it.
    ASSERT_TRUE(pumpUntil([&] { return container().read(iconSetsProvider).has_value(); }));
    settleView();
  }
  // The picker reads its records and matches its sets off the UI thread; until both are in it
  // shows neither tiles nor an empty status. `statusesBefore`: the empty states of the pages under
  // it (the root page's stand-in shows one).
  void untilLoaded(size_t statusesBefore = 0) {
    // The outcome of the wait is not checked: if neither a tile nor a further empty status turns
    // up, the caller's own expectations report it.
    pumpUntil([&] { return tester.findWidget<_IconTile>() || statuses() > statusesBefore; });
    settleView();
  }
  size_t statuses() {
    return tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::NullStatus); }).size();
  }
  // The open picker over a root page, its result kept.
  void push(std::optional<QString> value, const QString& name) {
    mount(pendingProfilePage(u"Editor"_s));
    // Counted before the picker is pushed. If the page below shows one empty status, a count of
    // one says nothing about the picker, and untilLoaded waits for a second one or for a tile.
    const size_t under = statuses();
    tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
    ASSERT_TRUE(root);
    // The capture copies the shared pointer and not `this`, so the callback touches the answer
    // without needing the fixture.
    showIconPicker(*root, std::move(value), name).then([answer = answer](const std::optional<QString>& r) {
      answer->result = r;
      answer->closed = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return container().read(iconSetsProvider).has_value(); }));
    untilLoaded(under);
  }
  QList<QString> tabs() {
    QList<QString> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(SettingTextCard); }))
      out.append(static_cast<const SettingTextCard&>(e->widget()).text);
    return out;
  }
  // Gives a null string when no tab is selected, which equals none of the expected labels.
  QString chosenTab() {
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(SettingTextCard); }))
      if (static_cast<const SettingTextCard&>(e->widget()).selected) return static_cast<const SettingTextCard&>(e->widget()).text;
    return {};
  }
  // The tiles on screen in order, with a "*" after a selected one.
  QList<QString> tiles() {
    QList<QString> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(_IconTile); })) {
      const auto& tile = static_cast<const _IconTile&>(e->widget());
      // An unselected mail.png reads "mail.png" and a selected chat_app.png reads "chat_app.png*",
      // so one list comparison checks order and selection together.
      out.append(tile.icon.name + (tile.selected ? u"*"_s : QString()));
    }
    return out;
  }
  void search(const QString& text) {
    // Each match overwrites the last, so with several pages in the tree the Scaffold found last is
    // the one searched.
    const Scaffold* page = nullptr;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(Scaffold); }))
      page = &static_cast<const Scaffold&>(e->widget());
    ASSERT_TRUE(page && page->searchState);
    // Calls the page's search callback directly; no text field is opened or typed into.
    page->searchState->onSearch(text);
    tester.pumpAndSettle();
  }

  // Outlives the fixture: a picker still open when the test ends answers after it.
  struct Answer {
    // Empty both before any answer and after leaving without a choice, so `closed` is needed to
    // tell the two apart. A present but empty string means the icon was removed.
    std::optional<QString> result;
    bool closed = false;
  };
  std::shared_ptr<Answer> answer = std::make_shared<Answer>();
  // These two are aliases into the object `answer` points to, so they must be declared after it.
  // Tests reset the fields and do not assign a new Answer, which would leave the aliases on the
  // old one.
  std::optional<QString>& result = answer->result;
  bool& closed = answer->closed;
};

TEST_F(IconPickerViewTest, TheGroupsNameRanksItsIconFirstInSuggested) {
  // hulu.png does not match the name: it belongs to the Streaming tab but must be missing from the
  // tiles of Suggested.
  storeSet(1, u"Streaming"_s, {iconNamed(u"Netflix_Alt.svg"_s), iconNamed(u"hulu.png"_s), iconNamed(u"netflix.png"_s)});
  open(std::nullopt, u"Netflix"_s);
  EXPECT_EQ(tabs(), (QList<QString>{u"Suggested"_s, u"Streaming"_s}));
  EXPECT_EQ(chosenTab(), u"Suggested"_s);
  EXPECT_EQ(tiles(), (QList<QString>{u"netflix.png"_s, u"Netflix_Alt.svg"_s})) << "exact before contained; no match left out";
}

TEST_F(IconPickerViewTest, WithoutSetsOrRecordsTheEmptyStateSaysWhereToAddThem) {
  // With nothing stored no tile can appear, so it is the empty status that ends the wait inside
  // open.
  open(std::nullopt, u"Proxy"_s);
  EXPECT_TRUE(showsText(u"No icon sets yet. Add them in Custom profile resources → Icon sets"_s)) << probe.describe();
  EXPECT_TRUE(tabs().isEmpty());
}

TEST_F(IconPickerViewTest, RecordsAloneFillSuggestedRankedOnesFirst) {
  // The record that does not match is stored first, so finding proxy.png in front shows that
  // ranking outweighs the stored order.
  storeRecord(u"https://cdn.example/a/other.png"_s);
  storeRecord(u"https://cdn.example/b/proxy.png"_s);
  open(std::nullopt, u"Proxy"_s);
  EXPECT_EQ(tabs(), QList<QString>{u"Suggested"_s});
  EXPECT_EQ(tiles(), (QList<QString>{u"proxy.png"_s, u"other.png"_s}));
}

TEST_F(IconPickerViewTest, TheCurrentIconsSetIsChosenAndItsTileMarked) {
  storeSet(1, u"Flags"_s, {iconNamed(u"us.png"_s)});
  storeSet(2, u"Apps"_s, {iconNamed(u"mail.png"_s), iconNamed(u"chat_app.png"_s)});
  // "Messages" shares no word with the icon names, so the chosen tab and the mark must come from
  // the address.
  open(iconNamed(u"chat_app.png"_s).url, u"Messages"_s);
  EXPECT_EQ(chosenTab(), u"Apps"_s);
  EXPECT_EQ(tiles(), (QList<QString>{u"mail.png"_s, u"chat_app.png*"_s}));
  EXPECT_TRUE(showsText(u"chat app"_s) && showsText(u"Apps"_s)) << "the current icon's label and set" << probe.describe();

  ASSERT_TRUE(tap(u"Flags"_s));
  tester.pumpAndSettle();
  // No star here: the current icon is in the other set, and changing tabs does not move the
  // selection.
  EXPECT_EQ(tiles(), QList<QString>{u"us.png"_s});
}

TEST_F(IconPickerViewTest, AnInlineCurrentIconIsALocalImage) {
  // No set or record is stored, so the label can come from the current icon's card but not from a
  // tile.
  open(u"data:image/png;base64,AAAA"_s, u"Proxy"_s);
  EXPECT_TRUE(showsText(u"Local image"_s)) << probe.describe();
}

TEST_F(IconPickerViewTest, SearchNeedsEveryTermAndShowsAnAddressOnce) {
  storeSet(1, u"Flags"_s, {iconNamed(u"flag_us.png"_s), iconNamed(u"flag_uk.png"_s), iconNamed(u"us_map.png"_s)});
  open(std::nullopt, u"flag us"_s);
  // flag_us.png is both in Suggested, ranked by the group's name, and in Flags. The search keeps
  // it under the first of the two, while flag_uk.png and us_map.png each lack one term.
  search(u"flag us"_s);
  EXPECT_TRUE(showsText(u"Suggested"_s)) << "found there first" << probe.describe();
  EXPECT_EQ(tiles(), QList<QString>{u"flag_us.png"_s}) << "not again under its set";
  search(u"nothing here"_s);
  EXPECT_TRUE(showsText(u"No matching results"_s)) << probe.describe();
}

TEST_F(IconPickerViewTest, ChoosingRemovingAndLeavingGiveTheirResults) {
  storeSet(1, u"Flags"_s, {iconNamed(u"us.png"_s)});
  push(iconNamed(u"us.png"_s).url, u"US"_s);
  const auto tile = tester.findWidget<_IconTile>();
  ASSERT_TRUE(tile);
  // Tapping the icon that is already current still closes the picker and returns its address.
  static_cast<const _IconTile&>(tile->widget()).onTap();
  settleView();
  ASSERT_TRUE(closed);
  EXPECT_EQ(result, std::optional<QString>(iconNamed(u"us.png"_s).url));

  // Reset before each further opening; otherwise the flag left from the last answer would satisfy
  // the next check of `closed` by itself.
  closed = false;
  push(iconNamed(u"us.png"_s).url, u"US"_s);
  ASSERT_TRUE(tap(u"Remove"_s)) << probe.describe();
  settleView();
  ASSERT_TRUE(closed);
  // Removing answers with a present, empty string. That differs from the missing value that
  // leaving gives below, so a caller can tell "clear the icon" from "change nothing".
  EXPECT_EQ(result, std::optional<QString>(QString()));

  closed = false;
  push(std::nullopt, u"US"_s);
  // Asks the navigator to go back, as the system's back action would, instead of pressing a button
  // of the picker.
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  settleView();
  ASSERT_TRUE(closed);
  EXPECT_FALSE(result.has_value()) << "leaving gives nothing";
}

TEST_F(IconPickerViewTest, AnAddressTypedByHandIsCheckedAndTrimmed) {
  push(std::nullopt, u"US"_s);
  ASSERT_TRUE(tap(u"Icon URL"_s)) << probe.describe();
  settleView();
  // One dialog serves all three attempts: rejected input leaves it open, so the pointer is used
  // again until the last submit.
  auto* dialog = tester.findState<tavik::InputDialogState>();
  ASSERT_TRUE(dialog) << probe.describe();
  // Spaces alone count as empty, so this gives the message for a missing address and not the one
  // for a malformed address.
  dialog->controller().setText(u"   "_s);
  dialog->submit();
  settleView();
  EXPECT_TRUE(showsText(u"URL cannot be empty"_s)) << probe.describe();
  dialog->controller().setText(u"not an address"_s);
  dialog->submit();
  settleView();
  EXPECT_TRUE(showsText(u"URL must be a URL"_s)) << probe.describe();
  dialog->controller().setText(u"  https://icons.example/x.png  "_s);
  dialog->submit();
  settleView();
  // One accepted address closes the dialog and the picker behind it, and the picker's result is
  // the text without its outer spaces.
  ASSERT_TRUE(closed) << probe.describe();
  EXPECT_EQ(result, std::optional<QString>(u"https://icons.example/x.png"_s));
}

TEST_F(IconPickerViewTest, ASuggestedRecordIsDeletedAfterTheQuestion) {
  storeSet(1, u"Apps"_s, {iconNamed(u"proxy.png"_s)});
  storeRecord(u"https://cdn.example/used.png"_s);
  open(std::nullopt, u"Proxy"_s);
  ASSERT_EQ(tiles(), (QList<QString>{u"proxy.png"_s, u"used.png"_s}));
  // Looks the tile up afresh for every use, since pumping may rebuild the tree and replace the
  // widgets. Gives null when no tile has that name.
  auto tileNamed = [&](const QString& name) -> const _IconTile* {
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(_IconTile); }))
      if (static_cast<const _IconTile&>(e->widget()).icon.name == name) return &static_cast<const _IconTile&>(e->widget());
    return nullptr;
  };
  // A tile that comes from a set has a delete callback too; whether there is a record to delete is
  // decided when it is called.
  ASSERT_TRUE(tileNamed(u"proxy.png"_s)->onDelete);
  tileNamed(u"proxy.png"_s)->onDelete();
  settleView();
  EXPECT_FALSE(showsText(u"Are you sure you want to delete this proxy?"_s)) << "an icon only of a set is no record";

  tileNamed(u"used.png"_s)->onDelete();
  // The question names the icon by its label, so used.png appears as "used".
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Are you sure you want to delete this used?"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Delete"_s));
  settleView();
  EXPECT_EQ(tiles(), QList<QString>{u"proxy.png"_s});
  // Reads the table as well, because a tile missing from the screen does not prove that the row is
  // gone.
  EXPECT_TRUE(await(database->readApart([](SqliteConnection& c) { return IconRecordsDao::query(c); })).isEmpty());
}

TEST_F(IconPickerViewTest, LargeSetsShowTheirTabsOnlyAfterTheWorkerAnswers) {
  QList<IconSetIcon> icons;
  // The number matters: a set this large has its names matched in the worker, where the replaced
  // matcher can hold the answer back.
  for (int i = 0; i < 1000; ++i) icons.append(iconNamed(QStringLiteral("icon_%1.png").arg(i)));
  // Makes one name out of 1000 match, so a single tile in Suggested shows that the worker's answer
  // was used.
  icons[500] = iconNamed(u"proxy.png"_s);
  storeSet(1, u"Big"_s, icons);
  // Starts with no permits, so the matcher blocks in acquire until the test releases it. The
  // lambda shares ownership, so the semaphore stays alive for as long as the matcher does.
  auto gate = std::make_shared<QSemaphore>(0);
  replaceIconNameMatcher([gate](QList<QString> names, QString query) {
    gate->acquire();
    return matchIconNames(names, query);
  });
  // Not open: its wait for tiles could not succeed while the gate is shut.
  openLoading(std::nullopt, u"Proxy"_s);
  EXPECT_TRUE(tabs().isEmpty()) << "matching in the worker";
  EXPECT_FALSE(showsText(u"No icon sets yet. Add them in Custom profile resources → Icon sets"_s)) << "loading, not empty";
  // One permit lets one matcher call through; a second call would block again.
  gate->release();
  ASSERT_TRUE(pumpUntil([&] { return !tabs().isEmpty(); }));
  EXPECT_EQ(tabs(), (QList<QString>{u"Suggested"_s, u"Big"_s}));
  EXPECT_EQ(tiles(), QList<QString>{u"proxy.png"_s});
}

TEST_F(IconPickerViewTest, AFailingWorkerIsLoggedAndMatchesNothing) {
  // Created before the picker opens, so the failure is logged while the capture is listening.
  ov::testing::LogCapture log;
  QList<IconSetIcon> icons;
  // Every name contains "proxy", so a working matcher would fill Suggested with them. Their
  // absence below is what shows that the failure counted as no match.
  for (int i = 0; i < 1000; ++i) icons.append(iconNamed(QStringLiteral("proxy_%1.png").arg(i)));
  storeSet(1, u"Big"_s, icons);
  // Gives Suggested something to show; with no match and no record it would have no icons at all.
  storeRecord(u"https://cdn.example/used.png"_s);
  replaceIconNameMatcher([](QList<QString>, QString) -> QList<IconNameMatch> { throw std::runtime_error("worker broke"); });
  open(std::nullopt, u"Proxy"_s);
  ASSERT_TRUE(pumpUntil([&] { return !tabs().isEmpty(); }));
  EXPECT_TRUE(log.contains(u"icon match error "_s)) << log.lines.join(u"\n"_s).toStdString();
  EXPECT_TRUE(log.contains(u"worker broke"_s));
  EXPECT_EQ(chosenTab(), u"Suggested"_s);
  EXPECT_EQ(tiles(), QList<QString>{u"used.png"_s}) << "only the records: no set matches";
}

// Addresses that give no picture: the current icon's card shows the placeholder.
TEST_F(IconPickerViewTest, AnIconAddressWithoutAPictureShowsThePlaceholder) {
  QTemporaryDir folder;
  // Sends downloads to a folder of this test and keeps the former store, which is put back at the
  // end.
  const auto previous = replaceRemoteIconFiles(std::make_shared<RemoteIconFiles>(folder.path()));
  ov::test::LoopbackServer server;
  // The body is 50 << 20, or 52,428,800, bytes of the letter x: far more than an icon needs, and
  // not image data either.
  server.routes.insert("/huge.png", {ov::test::httpResponse(200, "OK", {"Content-Type: image/png"}, QByteArray(50 << 20, 'x'))});
  server.routes.insert("/page.png", {ov::test::httpResponse(200, "OK", {"Content-Type: text/html"}, "<html>no picture</html>")});
  // The redirect points back to itself, so following it does not lead to a picture.
  server.routes.insert("/loop.png", {ov::test::httpResponse(302, "Found", {"Location: /loop.png"}, "")});
  for (const char* path : {"/huge.png", "/page.png", "/loop.png"}) {
    const QString address = QString::fromLatin1(server.url(path));
    // Drops bytes kept in memory for this address, so that opening the picker has to ask the
    // server.
    remoteIconBytes().remove(address);
    // No sets or records are stored, so there are no tiles and the placeholder found below belongs
    // to the current icon's card.
    open(address, u"Proxy"_s);
    ASSERT_TRUE(pumpUntil([&] { return tester.findWidget<ImagePlaceholder>() != nullptr; })) << path << probe.describe();
    EXPECT_FALSE(tester.findWidget<tk::RawImage>()) << path;
    // Looks at whatever the download left on disk, and also passes when nothing was kept.
    for (const QFileInfo& f : QDir(folder.path()).entryInfoList(QDir::Files))
      EXPECT_LE(f.size(), RemoteIconFiles::kMaxBytes) << path << ": the download stops at the limit";
  }
  // Takes the picker out of the tree before the former store returns and the temporary folder is
  // removed.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  replaceRemoteIconFiles(previous);
}

TEST_F(IconPickerViewTest, Pictures) {
  // Icons at a closed loopback port: each read is refused at once and draws the placeholder.
  QTemporaryDir folder;
  const auto previous = replaceRemoteIconFiles(std::make_shared<RemoteIconFiles>(folder.path()));
  auto refused = [](const QString& name) { return IconSetIcon{name, u"http://127.0.0.1:9/"_s + name}; };
  // Stored once, before the loop; both brightness passes open the picker on the same tables.
  storeSet(1, u"Streaming"_s, {refused(u"netflix.png"_s), refused(u"Netflix_Alt.svg"_s), refused(u"hulu.png"_s)});
  storeSet(2, u"Flags"_s, {refused(u"us.png"_s)});
  storeRecord(u"data:image/png;base64,AAAA"_s);
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // The current icon belongs to Streaming, so that tab is chosen and shows three tiles; with the
    // card that makes the four placeholders waited for below.
    open(refused(u"netflix.png"_s).url, u"Netflix"_s, b);
    // The records are read again for each opening; the current icon and the three tiles settle.
    ASSERT_TRUE(pumpUntil([&] {
      return !tabs().isEmpty() &&
             tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(ImagePlaceholder); }).size() >= 4;
    })) << probe.describe();
    // Lets running animations end, so that the rendered picture does not depend on the moment it
    // is taken.
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "icon_picker_dark" : "icon_picker_light");
  }
  // The picker goes first here as well, so that nothing on screen still uses the store being
  // replaced.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  replaceRemoteIconFiles(previous);
}

}  // namespace
}  // namespace ov::test
