/*
 * Exercises the profiles list with its add, sync, export and delete actions over the fixture's
 * profile store and loopback server, and compares pictures of the grid and of the empty state.
 * Input goes in by taps on named nodes, through the link form's state, or by calling an entry's
 * action directly. Results are read from the store, the screen and the recorded alerts, banners,
 * failure lists and saved files. Server routes and chooser answers have to be in place before the
 * action that reads them, and work that outlasts a call is awaited or pumped for.
 */
#include "app/features/profiles/ui/profiles_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/common/snowflake.h"
#include "app/common/ui/nested_sheet.h"
#include "app/database/proxy_groups_dao.h"
#include "app/features/profiles/ui/add_profile_menu.h"
#include "app/features/profiles/ui/profile_item_menu.h"
#include "app/common/ui/form/named_url_form.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pending_page.h"
#include "toolkit/gestures/pointer_event.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// A small config with an empty proxy list. The same bytes are served, picked and written to disk,
// so the export test can compare against them.
const QByteArray kConfig = "proxies: []\n";

// The folder is made first because opening a QFile does not create missing folders. The file
// closes when f goes out of scope, so the bytes are written out by the time the caller goes on. A
// failed open ends this helper, not the test.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class ProfilesPageTest : public ProfilesViewTest {
 protected:
  // A subscription served by the loopback server with 512 MiB used of 1 GiB.
  void serveSubscription(const QByteArray& path = "/sub") {
    // Upload and download count together: 268435456 + 268435456 = 536870912 bytes, which is 512
    // MiB of 1073741824, so a card reads "512MB / 1GB". Serving a path again replaces its earlier
    // route, which lets a test swap a bad answer for a good one.
    server.routes[path] = Route{httpResponse(
        200, "OK", {"subscription-userinfo: upload=268435456; download=268435456; total=1073741824; expire=1800000000"}, kConfig)};
  }
  // The vertical centres of the named nodes, in the order given.
  QList<double> rowsOf(const QList<QString>& names) {
    QList<double> ys;
    for (const QString& name : names) {
      const auto node = probe.named(name);
      // A missing name gives -1 instead of being left out, so the result keeps the same indexes as
      // the names. Callers check for values of at least 0 first, which proves presence, and
      // compare neighbours after that.
      ys.append(node ? node->rect.center().y() : -1);
    }
    return ys;
  }
  // Stores a profile whose file is already on disk, so that an export finds its content. Returns
  // the id, by which the tests read the profile again after later changes.
  qint64 addFileProfile(const QString& label) {
    Profile p = Profile::normal(label);
    writeFile(p.filePath(), kConfig);
    action().putProfile(p);
    settle();
    return p.id;
  }
  // Null while no link form is on screen, so it also serves as the test for whether the form is
  // open. Look it up anew after a submit, as the form may have closed.
  NamedUrlFormState* linkForm() { return tester.findState<NamedUrlFormState>(); }
  // The menu's "Link" entry: its form open.
  void openLinkForm() {
    ASSERT_TRUE(tap(u"Add profile"_s)) << probe.describe();
    tester.pumpAndSettle();
    ASSERT_TRUE(tap(u"Link"_s)) << probe.describe();
    tester.pumpAndSettle();
    ASSERT_TRUE(linkForm()) << probe.describe();
  }
  // Calls the form's submit handler without going through its button. Settling the frames does not
  // wait for a download, so a test that expects a stored profile still has to pump until it
  // appears.
  void submitLinkForm() {
    linkForm()->handleSubmit();
    tester.pumpAndSettle();
  }
};

TEST_F(ProfilesPageTest, AFreshDataFolderOffersTheAddMenuInItsOrder) {
  mount(tk::make<ProfilesView>());
  EXPECT_TRUE(shows(u"No Profiles yet"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Add a profile to get started"_s));
  ASSERT_TRUE(tap(u"Add profile"_s));
  tester.pumpAndSettle();
  const QList<QString> order{u"Ostrel Veltra"_s, u"QR code"_s, u"File"_s, u"Link"_s, u"Custom"_s};
  const QList<double> ys = rowsOf(order);
  // Presence is checked before order, so a missing entry is reported by its own name and not just
  // as a wrong position.
  for (qsizetype i = 0; i < ys.size(); ++i) EXPECT_GE(ys[i], 0) << order[i].toStdString() << "\n" << probe.describe();
  for (qsizetype i = 1; i < ys.size(); ++i) EXPECT_GT(ys[i], ys[i - 1]) << order[i].toStdString();
  const auto items = AddProfileMenu::items();
  // Custom is the fifth entry, index 4; the other entries must carry no section.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].section.has_value(), i == 4) << "only Custom starts a section";
}

TEST_F(ProfilesPageTest, ALinkFromTheMenuIsCheckedThenDownloadedAndShowsItsQuota) {
  serveSubscription();
  mount(tk::make<ProfilesView>());
  openLinkForm();
  EXPECT_TRUE(showsText(u"Import from link"_s)) << probe.describe();
  EXPECT_TRUE(shows(u"Link"_s) && shows(u"Age secret key"_s)) << "the link and its key, labelled" << probe.describe();
  linkForm()->urlController().setText(u"notalink"_s);
  submitLinkForm();
  EXPECT_TRUE(showsText(u"Not a subscription link or a proxy share link"_s)) << probe.describe();
  ASSERT_TRUE(linkForm()) << "a refused link keeps the form open";

  linkForm()->urlController().setText(url("/sub"));
  submitLinkForm();
  // The form closes on success only, so its absence is the sign that the add went through.
  ASSERT_TRUE(pumpUntil([&] { return !linkForm(); })) << "closed once the add has stored it" << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return profiles->value().size() == 1; }));
  settleView();
  EXPECT_TRUE(showsText(u"512MB / 1GB"_s)) << probe.describe();
  EXPECT_EQ(currentId(), profiles->value().first().id) << "the first profile becomes current";

  // Away to another page and back, with frames between.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  // Sixty frames of 50 ms make three seconds, enough for the page's leaving and, below, its return
  // to play out before the quota is read again.
  for (int i = 0; i < 60; ++i) tester.pump(std::chrono::milliseconds(50));
  mount(tk::make<ProfilesView>());
  for (int i = 0; i < 60; ++i) tester.pump(std::chrono::milliseconds(50));
  EXPECT_TRUE(showsText(u"512MB / 1GB"_s));
}

TEST_F(ProfilesPageTest, OneLinkKeepsItsNameAndAgeKey) {
  // Encrypted: opens only with the key the form carries, so no prompt asks for it.
  server.routes["/secret"] = Route{httpResponse(200, "OK", {}, kAgeHeader + "\n" + kConfig)};
  mount(tk::make<ProfilesView>());
  openLinkForm();
  linkForm()->labelController().setText(u"Home"_s);
  linkForm()->urlController().setText(url("/secret"));
  linkForm()->secretController().setText(u"good-key"_s);
  submitLinkForm();
  ASSERT_TRUE(pumpUntil([&] { return profiles->value().size() == 1; })) << feedback->alerts.join(u"; "_s).toStdString();
  const Profile p = profiles->value().first();
  EXPECT_EQ(p.label, u"Home"_s);
  EXPECT_EQ(p.ageSecretKey, u"good-key"_s);
  // Zero prompts together with a stored profile show that the key typed in the form was the one
  // used.
  EXPECT_EQ(prompts->keyAsked, 0);
}

TEST_F(ProfilesPageTest, ManyLinksSkipStoredOnesAndAddTheRestWithoutTheName) {
  serveSubscription();
  serveSubscription("/b");
  // Stored ahead of the form, so that one of the lines below is already known.
  await(action().addProfileFromLink(url("/sub"), u"Sub"_s));
  settle();
  mount(tk::make<ProfilesView>());
  addProfilesFromLinkForm();  // the menu is the empty page's; the entry's work is the same
  tester.pumpAndSettle();
  ASSERT_TRUE(linkForm()) << probe.describe();
  // Typed before the switch to many links, to show that the name is not carried over to the
  // profiles added.
  linkForm()->labelController().setText(u"Home"_s);
  linkForm()->toggleBatch();
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(u"One link per line"_s)) << probe.describe();
  const QString lines = url("/sub") + u"\n"_s + url("/b") + u"\n"_s + url("/missing");
  linkForm()->batchController().setText(lines);
  // Setting the controller's text does not stand in for typing, so the change handler is called by
  // hand to have the lines counted.
  linkForm()->handleBatchChanged(lines);
  tester.pumpAndSettle();
  // Of the three lines, "/sub" is stored already and is skipped. "/b" and "/missing" count as new,
  // because a link that cannot be served is found out only by the download.
  EXPECT_TRUE(showsText(u"2 to add, 1 skipped as existing"_s)) << probe.describe();
  submitLinkForm();
  // The form stays open when a link fails, so its closing cannot mark the end here; the recorded
  // failure list does.
  ASSERT_TRUE(pumpUntil([&] { return !feedback->failureLists.isEmpty(); })) << probe.describe();
  settle();
  tester.pumpAndSettle();
  ASSERT_TRUE(linkForm()) << "one link failed: the form stays open with the lines typed";
  EXPECT_EQ(linkForm()->batchController().text(), lines);
  ASSERT_EQ(profiles->value().size(), 2) << "the stored one and the one served";
  const Profile added = profiles->value().last();
  // Of the two new links only "/b" has a route, so the last stored profile must be that one.
  EXPECT_EQ(added.url, url("/b"));
  EXPECT_NE(added.label, u"Home"_s) << "many links take no name";
  ASSERT_EQ(feedback->failureLists.size(), 1);
  ASSERT_EQ(feedback->failureLists.first().size(), 1) << "the one that failed is listed";
}

TEST_F(ProfilesPageTest, ShareLinksPassTheFormAndOtherTextIsRefusedByLine) {
  mount(tk::make<ProfilesView>());
  openLinkForm();
  linkForm()->toggleBatch();
  const QString lines = u"vmess://abc\nnotalink"_s;
  linkForm()->batchController().setText(lines);
  linkForm()->handleBatchChanged(lines);
  // The first line passes as a share link, so the error must name the second; lines are counted
  // from 1.
  submitLinkForm();
  EXPECT_TRUE(showsText(u"Line 2: Not a subscription link or a proxy share link"_s)) << probe.describe();
  ASSERT_TRUE(linkForm());

  // Back to the single link field, with the form still open after the refusal.
  linkForm()->toggleBatch();
  // The fake core has to know the decoded proxy before the submit, since the add turns the share
  // link into a profile through it.
  core->decoded[u"vmess://abc"_s] = {CoreJsonMap{{u"name"_s, Json("HK")}, {u"type"_s, Json("vmess")}}};
  linkForm()->urlController().setText(u"vmess://abc"_s);
  submitLinkForm();
  EXPECT_TRUE(pumpUntil([&] { return !linkForm(); })) << "accepted, handed to the action and stored" << probe.describe();
  EXPECT_TRUE(pumpUntil([&] { return profiles->value().size() == 1; }));
}

TEST_F(ProfilesPageTest, TheLinkFormStaysOpenWithWhatWasTypedUntilTheAddSucceeds) {
  // A login page where the subscription should be, then the subscription itself.
  server.routes["/sub"] = Route{httpResponse(200, "OK", {"Content-Type: text/html"}, "<!DOCTYPE html><html>Sign in</html>")};
  mount(tk::make<ProfilesView>());
  openLinkForm();
  linkForm()->labelController().setText(u"Work"_s);
  linkForm()->urlController().setText(url("/sub"));
  submitLinkForm();
  // The page is fetched before it is refused, so the alert is awaited. The link itself is well
  // formed and passes the form's own check.
  ASSERT_TRUE(pumpUntil([&] { return !feedback->alerts.isEmpty(); })) << probe.describe();
  EXPECT_EQ(feedback->alerts.first(), u"Add profile: The server sent a web page, not a profile"_s);
  tester.pumpAndSettle();
  ASSERT_TRUE(linkForm()) << "the form stays open" << probe.describe();
  EXPECT_EQ(linkForm()->labelController().text(), u"Work"_s);
  EXPECT_EQ(linkForm()->urlController().text(), url("/sub"));
  EXPECT_TRUE(profiles->value().isEmpty());

  serveSubscription();
  // Nothing is typed again: the second submit works with the name and link the form has kept, and
  // the label checked at the end proves it.
  submitLinkForm();
  ASSERT_TRUE(pumpUntil([&] { return !linkForm(); })) << probe.describe();
  settle();
  ASSERT_EQ(profiles->value().size(), 1);
  EXPECT_EQ(profiles->value().first().label, u"Work"_s);
}

TEST_F(ProfilesPageTest, WithAProfileTheBarOffersTheSameAddMenuInThePageAndInItsSheet) {
  addFileProfile(u"Home"_s);
  const QList<QString> order{u"Ostrel Veltra"_s, u"QR code"_s, u"File"_s, u"Link"_s, u"Custom"_s};
  for (const bool inSheet : {false, true}) {
    SCOPED_TRACE(inSheet ? "sheet" : "page");
    if (!inSheet) {
      // Mounting clears the tree first, so the second round does not start with the link form left
      // open by the first.
      mount(tk::make<ProfilesView>());
    } else {
      mount(pendingProfilePage(u"Dashboard"_s));
      // The sheet is opened from outside the widget tree, so it needs the root navigator's
      // context, which is there only once the app is mounted.
      tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
      ASSERT_TRUE(root);
      // The argument true builds the list as it appears inside a sheet.
      showNestedSheet<bool>(*root, [](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ProfilesView>(true); });
      tester.pumpAndSettle();
    }
    ASSERT_TRUE(shows(u"Home"_s)) << probe.describe();
    EXPECT_FALSE(showsText(u"Add a profile to get started"_s)) << "not the empty state";
    // The page or sheet may have been pushed just now, so the tap waits for it to settle and then
    // gives competing gestures time to give up.
    ASSERT_TRUE(tapSettled(u"Add profile"_s)) << probe.describe();
    const QList<double> ys = rowsOf(order);
    for (qsizetype i = 0; i < ys.size(); ++i) EXPECT_GE(ys[i], 0) << order[i].toStdString() << "\n" << probe.describe();
    for (qsizetype i = 1; i < ys.size(); ++i) EXPECT_GT(ys[i], ys[i - 1]) << order[i].toStdString();
    ASSERT_TRUE(tap(u"Link"_s)) << probe.describe();
    tester.pumpAndSettle();
    ASSERT_TRUE(linkForm()) << "a second subscription has its way in" << probe.describe();
  }
}

TEST_F(ProfilesPageTest, FileAndQrCodeEntriesAddWhatTheChoosersGive) {
  mount(tk::make<ProfilesView>());
  picked.reset();  // cancelled: nothing
  // The entry's action is called directly; the choosers are the fixture's ports, which answer with
  // the values set here. An empty answer must add nothing and leave the store as it was.
  await(addProfileFromPickedFile());
  qrLink.reset();
  await(addProfileFromQrCode());
  settle();
  EXPECT_TRUE(profiles->value().isEmpty());

  picked = PickedFile{u"home.yaml"_s, {}, kConfig};
  await(addProfileFromPickedFile());
  settle();
  ASSERT_EQ(profiles->value().size(), 1);
  EXPECT_EQ(profiles->value().first().type, ProfileType::file);
  // The label is the picked file's whole name, extension included.
  EXPECT_EQ(profiles->value().first().label, u"home.yaml"_s);

  serveSubscription();
  qrLink = url("/sub");
  await(addProfileFromQrCode());
  settle();
  ASSERT_EQ(profiles->value().size(), 2);
  // The new profile is stored last, after the file profile.
  EXPECT_EQ(profiles->value().last().url, url("/sub"));
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(u"512MB / 1GB"_s)) << probe.describe();
}

TEST_F(ProfilesPageTest, CardsShowTheirSourceAndATapMakesOneCurrent) {
  const qint64 home = addFileProfile(u"Home"_s);
  const qint64 mine = action().addCustomProfile(u"Mine"_s);
  settle();
  mount(tk::make<ProfilesView>());
  EXPECT_TRUE(shows(u"Home"_s)) << probe.describe();
  // The nodes are copies taken at this moment. They do not follow later changes, so the selection
  // is looked up again after the tap.
  const auto homeCard = probe.named(u"Home"_s);
  const auto mineCard = probe.named(u"Mine"_s);
  ASSERT_TRUE(homeCard && mineCard);
  EXPECT_TRUE(homeCard->label.contains(u"Local"_s)) << homeCard->label.toStdString();
  EXPECT_TRUE(mineCard->label.contains(u"Custom"_s)) << mineCard->label.toStdString();
  // Home was stored first and became current; adding Mine did not change that.
  EXPECT_EQ(currentId(), home);
  EXPECT_TRUE(homeCard->isSelected);
  EXPECT_FALSE(mineCard->isSelected);

  ASSERT_TRUE(tap(u"Mine"_s));
  tester.pumpAndSettle();
  EXPECT_EQ(currentId(), mine);
  EXPECT_TRUE(probe.named(u"Mine"_s)->isSelected);
  EXPECT_FALSE(probe.named(u"Home"_s)->isSelected);
}

TEST_F(ProfilesPageTest, ASubscriptionsMenuHoldsItsEntriesAndMore) {
  serveSubscription();
  await(action().addProfileFromLink(url("/sub"), u"Sub"_s));
  settle();
  mount(tk::make<ProfilesView>());
  const auto card = probe.named(u"Sub"_s);
  ASSERT_TRUE(card) << probe.describe();
  // The card's menu opens with the secondary button; the primary one would choose the profile.
  pointer.tap(card->rect.center(), tk::kSecondaryButton);
  tester.pumpAndSettle();
  const QList<QString> entries{u"Edit"_s, u"Extend"_s, u"Sync"_s, u"More"_s, u"Delete"_s};
  const QList<double> ys = rowsOf(entries);
  // As in the add menu, the first loop proves that the entries are there and the second that they
  // run from top to bottom.
  for (qsizetype i = 0; i < ys.size(); ++i) EXPECT_GE(ys[i], 0) << entries[i].toStdString() << "\n" << probe.describe();
  for (qsizetype i = 1; i < ys.size(); ++i) EXPECT_GT(ys[i], ys[i - 1]) << entries[i].toStdString();
  ASSERT_TRUE(tap(u"More"_s));
  tester.pumpAndSettle();
  // These entries show once More is tapped. Just their presence is checked, not their order.
  for (const QString& sub : {u"Runtime config"_s, u"Copy link"_s, u"QR code"_s, u"Export file"_s})
    EXPECT_TRUE(shows(sub)) << sub.toStdString() << "\n" << probe.describe();
}

TEST_F(ProfilesPageTest, SyncDownloadsTheSubscriptionAgain) {
  serveSubscription();
  await(action().addProfileFromLink(url("/sub"), u"Sub"_s));
  settle();
  // Counted after the add has done its own download, so the difference is what the sync alone
  // requested.
  const qsizetype before = server.requests.size();
  await(syncProfile(profiles->value().first()));
  EXPECT_EQ(server.requests.size(), before + 1);
  EXPECT_TRUE(feedback->alerts.isEmpty()) << feedback->alerts.join(u"; "_s).toStdString();

  // Without the route the next download fails. No alert was recorded before it, so the single one
  // found belongs to this sync.
  server.routes.remove("/sub");
  await(syncProfile(profiles->value().first()));
  ASSERT_EQ(feedback->alerts.size(), 1) << "a failed sync is told in an alert";
  EXPECT_TRUE(feedback->alerts.first().startsWith(u"Tip: "_s));
}

TEST_F(ProfilesPageTest, ExportProposesTheLabelWithYamlAndReportsOnlyASave) {
  mount(tk::make<ProfilesView>());
  const qint64 id = addFileProfile(u"Sub"_s);
  tavik::ViewGuard guard;  // the card's, still there
  await(exportProfileFile(stored(id), guard.token()));
  tester.pumpAndSettle();
  ASSERT_EQ(saved.size(), 1);
  // The proposed name is the label "Sub" with ".yaml" added, not the name of the stored file.
  EXPECT_EQ(saved[0].name, u"Sub.yaml"_s);
  EXPECT_EQ(saved[0].bytes, kConfig);
  EXPECT_TRUE(bannerTexts().contains(u"Export successful"_s)) << bannerTexts().join(u"; "_s).toStdString();

  // Mounting afresh drops the banner of the first export; otherwise the check below would find the
  // old text.
  mount(tk::make<ProfilesView>());
  saveAnswer.reset();  // the user cancels the save dialog
  await(exportProfileFile(stored(id), guard.token()));
  tester.pumpAndSettle();
  EXPECT_FALSE(bannerTexts().contains(u"Export successful"_s));
  // A cancelled save is not an error either, so no error banner may be recorded.
  EXPECT_TRUE(feedback->banners.isEmpty());

  QFile::remove(stored(id).filePath());
  await(exportProfileFile(stored(id), guard.token()));
  // The save port records an offer before it answers, so the cancelled export counts as well: one
  // saved, one cancelled, and none for the missing file.
  EXPECT_EQ(saved.size(), 2) << "nothing offered without a file";
  EXPECT_EQ(feedback->banners.size(), 1) << "the missing file is an error banner";
}

TEST_F(ProfilesPageTest, DeletingASubscriptionOthersUseNamesThemFirst) {
  const qint64 a = action().addCustomProfile(u"A"_s);
  const qint64 b = action().addCustomProfile(u"B"_s);
  const qint64 sub = addFileProfile(u"Sub"_s);
  ProxyGroup ga, gb;
  ga.id = snowflake().id();
  ga.name = u"Main"_s;
  // A group refers to the profile it uses by label, not by id, so this text must equal the label
  // given above.
  ga.use = QList<QString>{u"Sub"_s};
  ga.profileId = a;
  // The copy keeps the name and the used profile, and takes its own id and owner, so A and B each
  // hold one group that uses Sub.
  gb = ga;
  gb.id = snowflake().id();
  gb.profileId = b;
  // The groups are written straight to the database, before the page is mounted, so that the
  // delete finds both users.
  await(database->run([a, b, ga, gb](SqliteConnection& c) {
    ProxyGroupsDao::setProfileGroupsWithBatch(c, a, {ga});
    ProxyGroupsDao::setProfileGroupsWithBatch(c, b, {gb});
  }));
  mount(tk::make<ProfilesView>());

  deleteProfileAsking(stored(sub));
  // The question appears only after the users have been looked up, so it is pumped for and not
  // expected at once.
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"is still used by"_s); })) << probe.describe();
  EXPECT_TRUE(showsText(
      u"Sub is still used by A, B, which will not work properly once it is deleted. Are you sure you want to delete it?"_s))
      << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  tester.pumpAndSettle();
  // Gives a delete that went ahead in spite of the cancel time to reach the store, so that the
  // check below would notice it.
  settle();
  EXPECT_TRUE(getProfile(profiles->value(), sub)) << "cancelled: kept";

  // No group uses A, so the plain question is asked, without a list of names.
  deleteProfileAsking(stored(a));
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Are you sure you want to delete this Profile?"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Delete"_s));
  ASSERT_TRUE(pumpUntil([&] { return !getProfile(profiles->value(), a); }));
}

TEST_F(ProfilesPageTest, PicturesOfTheGrid) {
  serveSubscription();
  await(action().addProfileFromLink(url("/sub"), u"Sub"_s));
  addFileProfile(u"Home"_s);
  action().addCustomProfile(u"Mine"_s);
  settle();
  // Updated five minutes before the clock's present, so the pictures do not age.
  // A copy: each put replaces the list being walked.
  const QList<Profile> added = profiles->value();
  // Taken by value because the date is changed before the profile is put back under the same id.
  for (Profile p : added) {
    // 300'000'000 microseconds are 300 seconds, the five minutes meant above. The two seconds
    // added to the clock below make it 5 min 2 s, which is still five whole minutes.
    p.lastUpdateDate = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - 300'000'000LL);
    action().putProfile(p);
  }
  settle();
  clock.advance(std::chrono::seconds(2));  // the busy bar of the download goes down
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    mount(tk::make<ProfilesView>(), b);
    // Each brightness has its own reference picture, so the name has to follow the theme that was
    // mounted.
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "profiles_grid_dark" : "profiles_grid_light");
  }
}

TEST_F(ProfilesPageTest, PicturesOfTheEmptyState) {
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    mount(tk::make<ProfilesView>(), b);
    // The empty-state picture draws its shape and accents at random: fixed here.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<tavik::EmptyIllustrationState*>(x.stateBase()); })) {
      // The search kept only elements whose state is of this type, so the static cast holds.
      auto* state = static_cast<tavik::EmptyIllustrationState*>(e->stateBase());
      state->shapeIndex = 1;
      state->accentLayout = 0;
      // The fields are set from outside the state, which does not ask for a rebuild by itself.
      // Without this mark the picture could still show the random values.
      e->markNeedsBuild();
    }
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "profiles_empty_dark" : "profiles_empty_light");
  }
}

}  // namespace
}  // namespace ov::test
