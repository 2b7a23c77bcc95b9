/*
 * Drives the sheet that edits a profile, the file editor opened from it, the rename dialog and the
 * page showing the final configuration. Subscriptions come from a loopback server whose recorded
 * requests tell a plain store from a new download. Confirming a changed address or key closes the
 * sheet first and downloads 300 ms later, so those tests move the clock and then wait for the
 * request. A failed download is read from the feedback banners, and the stored profile must then
 * be unchanged.
 */
#include "app/features/profiles/ui/edit_profile_view.h"

#include "app/common/ui/editor/editor_page.h"
#include "app/features/profiles/ui/preview_profile_view.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/support/pending_page.h"

#include <QDir>
#include <QFileInfo>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class EditProfileTest : public ProfilesViewTest {
 protected:
  // A stored subscription served by the loopback server, and the editor open on it.
  Profile openSubscription() {
    // Two addresses give the same content, so a test can change the address without changing the
    // configuration. /missing gets no route here, and the failure test relies on the 404 that
    // follows.
    server.routes["/sub"] = Route{httpResponse(200, "OK", {}, "proxies: []\n")};
    server.routes["/other"] = Route{httpResponse(200, "OK", {}, "proxies: []\n")};
    await(action().addProfileFromLink(url("/sub"), u"Sub"_s));
    settle();
    // Taken from the list after the download, so the copy has the stored dates and later
    // comparisons start from there.
    const Profile p = profiles->value().first();
    mount(tk::make<EditProfileView>(p));
    // Adding the subscription made requests of its own. Tests compare with this count, not with
    // zero.
    requestsBefore = server.requests.size();
    return p;
  }
  // Dereferences the result without a check, so it may be called just while the sheet is open.
  // Tests that go on using the editor assert its presence first.
  EditProfileViewState& editor() { return *tester.findState<EditProfileViewState>(); }
  void confirm() {
    editor().confirm();
    tester.pumpAndSettle();
  }
  qsizetype requestsBefore = 0;
};

void initNative() {
  // The library is shared by the whole process, so a test that runs after another one finds it
  // ready and returns here.
  if (OrvaneLib::instance().isInitialized()) return;
  ov::testing::Outcome<void> outcome;
  ov::testing::watch(OrvaneLib::instance().init(), &outcome);
  // The loop turns until init() has ended, which also keeps the local outcome alive for as long as
  // it is being watched.
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
}

// As a user does it: the card's menu, Edit, the profile's file, a changed line, the editor's
// check-mark (only the editor closes; the edit waits in the sheet), then the sheet's.
TEST_F(EditProfileTest, TheEditorsCheckMarkHandsTheEditToTheSheetWhichStoresIt) {
  initNative();
  Profile p = Profile::normal(u"Home"_s);
  QDir().mkpath(QFileInfo(p.filePath()).absolutePath());
  {
    QFile f(p.filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has to be there before the profile is listed and opened, since the editor shows its
    // content.
    f.write("proxies: []\nmode: rule\n");
  }
  action().putProfile(p);
  settle();
  mount(tk::make<ProfilesView>());
  const auto card = probe.named(u"Home"_s);
  ASSERT_TRUE(card) << probe.describe();
  // The card's menu opens on the secondary button, at the middle of the card's rectangle.
  pointer.tap(card->rect.center(), tk::kSecondaryButton);
  tester.pumpAndSettle();
  ASSERT_TRUE(tap(u"Edit"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return tester.findState<EditProfileViewState>(); }));
  ASSERT_TRUE(tapSettled(u"Profile"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] {
    auto* page = tester.findState<EditorPageState>();
    // The page exists before its controller does, so both are waited for. Asking for the
    // controller at once could give null.
    return page && page->controller();
  })) << probe.describe();
  auto controller = tester.findState<EditorPageState>()->controller();
  const qsizetype at = controller->document().lineStart(1) + QStringLiteral("mode: ").size();
  controller->editing().setSelection({at, at + 4});
  // Typing replaces the selected word, so the line becomes "mode: global".
  controller->typed(u"global"_s);
  tester.pumpAndSettle();

  // This Save belongs to the file editor. The one tapped further down belongs to the sheet, and
  // the test checks what has happened in between.
  ASSERT_TRUE(tap(u"Save"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return !tester.findState<EditorPageState>(); })) << "the editor closes";
  // A further second passes before the sheet is looked for, so a sheet closing late would be
  // noticed.
  clock.advance(1s);
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.findState<EditProfileViewState>()) << "the Edit sheet stays open";
  ASSERT_TRUE(editor().pendingBytes());
  EXPECT_EQ(readFile(p.filePath()), "proxies: []\nmode: rule\n") << "nothing written before the sheet's confirm";
  EXPECT_TRUE(feedback->alerts.isEmpty()) << feedback->alerts.join(u"; "_s).toStdString();

  ASSERT_TRUE(tapSettled(u"Save"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return !tester.findState<EditProfileViewState>(); })) << probe.describe();
  settle();
  EXPECT_EQ(readFile(p.filePath()), "proxies: []\nmode: global\n");
  // The copy in p dates from before the save, so a different update date shows that the list took
  // the edit.
  EXPECT_NE(profiles->value().first().lastUpdateDate, p.lastUpdateDate) << "stored";
  EXPECT_EQ(autoApplies, 1) << "closing the sheet applies the edit";
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u"; "_s).toStdString();
}

TEST_F(EditProfileTest, ProblemsBlockTheConfirmAndShowInTheBanner) {
  const Profile p = openSubscription();
  const struct {
    // An interval of 0 and an empty one are both refused, but with different messages, so the
    // cases keep them apart.
    QString name, interval, message;
  } cases[] = {
      {u""_s, u"60"_s, u"Please enter the profile name"_s},
      {u"Sub"_s, u"0"_s, u"Please enter a valid interval"_s},
      {u"Sub"_s, u""_s, u"Please enter the auto-update interval"_s},
  };
  for (const auto& c : cases) {
    // Both fields are set in each round, because the rounds share one open editor and would
    // otherwise inherit the last values.
    editor().label().setText(c.name);
    editor().interval().setText(c.interval);
    confirm();
    EXPECT_TRUE(showsText(c.message)) << c.message.toStdString() << "\n" << probe.describe();
    // Has to stop the test on failure, as the next round calls editor(), which needs the sheet.
    ASSERT_TRUE(tester.findState<EditProfileViewState>()) << "the editor stays open";
  }
  // The last case left the name valid and the interval empty. Filling in the interval clears the
  // last problem, and the message must go without another confirm.
  editor().interval().setText(u"60"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(showsText(u"Please enter"_s)) << "the banner follows the typing once shown";
  settle();
  // Whole profiles are compared, so a change to any field that takes part in the comparison would
  // show.
  EXPECT_EQ(profiles->value().first(), p) << "nothing stored";
}

TEST_F(EditProfileTest, ChangingOnlyTheKeyDownloadsAgainAfterTheDelay) {
  const Profile p = openSubscription();
  editor().ageSecretKey().setText(u"  new-key "_s);
  confirm();
  EXPECT_FALSE(tester.findState<EditProfileViewState>()) << "closed at once";
  // One millisecond short of the delay. The events are processed so that a request sent too early
  // would be counted before the check.
  clock.advance(299ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requests.size(), requestsBefore) << "not before 300 ms";
  clock.advance(1ms);
  ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == requestsBefore + 1; }));
  // The request arriving is not the end: the list changes after the answer has been handled, so
  // the new date is waited for separately.
  ASSERT_TRUE(pumpUntil([&] { return profiles->value().first().lastUpdateDate != p.lastUpdateDate; }));
  settle();
  EXPECT_EQ(profiles->value().first().ageSecretKey, u"new-key"_s) << "stored trimmed";
  EXPECT_EQ(autoApplies, 1) << "closing re-applies when needed";
}

TEST_F(EditProfileTest, ChangingOnlyTheNameStoresWithoutARequest) {
  openSubscription();
  editor().label().setText(u"Renamed"_s);
  confirm();
  // Well past the 300 ms delay, so a download started by the new name would have reached the
  // server by now.
  clock.advance(1s);
  settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requests.size(), requestsBefore);
  EXPECT_EQ(profiles->value().first().label, u"Renamed"_s);
}

TEST_F(EditProfileTest, AnotherAddressDownloadsFromIt) {
  const Profile p = openSubscription();
  editor().url().setText(url("/other"));
  confirm();
  clock.advance(300ms);
  ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == requestsBefore + 1; }));
  // The count alone would also pass for the old address, so the requested path is checked too.
  EXPECT_TRUE(server.requests.last().contains("/other"));
  ASSERT_TRUE(pumpUntil([&] { return profiles->value().first().lastUpdateDate != p.lastUpdateDate; }));
  EXPECT_EQ(profiles->value().first().url, url("/other"));
  settle();
}

TEST_F(EditProfileTest, AnAddressThatFailsIsShownAndTheSheetReopensOnTheWorkingOne) {
  const Profile p = openSubscription();
  editor().url().setText(url("/missing"));
  editor().label().setText(u"Renamed"_s);
  // The sheet closes before the download is tried, which is why the failure has to show in a
  // banner and not in the sheet.
  confirm();
  clock.advance(300ms);
  ASSERT_TRUE(pumpUntil([&] { return !feedback->banners.isEmpty(); })) << "the failure is told";
  EXPECT_TRUE(feedback->banners.first().contains(u"404"_s)) << feedback->banners.first().toStdString();
  settle();
  EXPECT_EQ(profiles->value().first(), p) << "nothing stored: the address, the name and the file stay";
  // Opened from the list's current profile, not from the rejected edit, so the address field shows
  // /sub again.
  mount(tk::make<EditProfileView>(profiles->value().first()));
  EXPECT_EQ(editor().url().text(), url("/sub")) << "the next edit starts from the working address";
}

TEST_F(EditProfileTest, AFileProfileHasNoAddressOrUpdateRows) {
  Profile p = Profile::normal(u"Local file"_s);
  action().putProfile(p);
  settle();
  mount(tk::make<EditProfileView>(p));
  EXPECT_FALSE(shows(u"URL"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"Auto update"_s));
  // Text that is no address must not matter here: for a file profile the address and the interval
  // are not checked, and a valid name leaves no issue.
  editor().url().setText(u"not a url"_s);
  EXPECT_EQ(editor().issue(), std::nullopt) << "checks stop after the name";
}

TEST_F(EditProfileTest, AnUploadedFileIsCheckedOnConfirmAndARefusalKeepsTheEditor) {
  const Profile p = openSubscription();
  editor().interval().setText(u"60"_s);
  picked = PickedFile{u"x.yaml"_s, {}, QByteArray("no good")};
  // The bytes are put in as an upload would leave them, waiting in the sheet until it is
  // confirmed.
  editor().setPendingBytes("no good");
  tester.pumpAndSettle();
  editor().confirm();
  tester.pumpAndSettle();
  // Asked whether to turn auto update off: keep it on.
  ASSERT_TRUE(pumpUntil([&] { return shows(u"Cancel"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  // The question about auto update comes before the check of the bytes, so the refusal can appear
  // after Cancel has been tapped.
  ASSERT_TRUE(pumpUntil([&] { return !feedback->banners.isEmpty(); }));
  EXPECT_TRUE(feedback->banners.first().contains(u"not a configuration"_s)) << feedback->banners.first().toStdString();
  EXPECT_TRUE(tester.findState<EditProfileViewState>()) << "the core refused: still open";
  settle();
  EXPECT_EQ(profiles->value().first().lastUpdateDate, p.lastUpdateDate);
}

TEST_F(EditProfileTest, RenameStoresOnlyAChangedNameAndRefusesAnEmptyOne) {
  const qint64 id = action().addCustomProfile(u"Mine"_s);
  settle();
  mount(pendingProfilePage(u"Profiles page"_s));
  struct Case {
    const char* name;
    QString typed;
    bool closes;         // the dialog takes it
    QString label;       // stored afterwards; empty: the default label (the id)
    bool writes;         // a write reached the list
  };
  // The order counts: each case starts from the label the one before left behind, so "empty" still
  // expects Mine and the spaces replace Work.
  const QList<Case> cases = {
      {"unchanged", u"Mine"_s, true, u"Mine"_s, false},
      {"empty", QString(), false, u"Mine"_s, false},
      {"new", u"Work"_s, true, u"Work"_s, true},
      // The dialog takes a name of spaces; the list stores the default label for it.
      {"spaces pass the dialog", u"  "_s, true, QString(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Remembered for each case. The number changes when a write has reached the list, which shows
    // a write even where the label alone would not.
    const qint64 writes = profiles->writes().generation();
    renameProfile(stored(id), true);
    tester.pumpAndSettle();
    auto* dialog = tester.findState<tavik::InputDialogState>();
    ASSERT_TRUE(dialog) << probe.describe();
    EXPECT_TRUE(showsText(u"Rename"_s));
    dialog->controller().setText(c.typed);
    tester.pumpAndSettle();
    dialog->submit();
    tester.pumpAndSettle();
    settle();
    if (!c.closes) {
      EXPECT_TRUE(showsText(u"Please enter the profile name"_s)) << probe.describe();
      ASSERT_TRUE(tester.findState<tavik::InputDialogState>()) << "refused in the dialog";
      // A refused dialog stays open and would be found by the next case, so it is popped here
      // before the loop goes on.
      tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();  // dismissed
      tester.pumpAndSettle();
      settle();
    }
    EXPECT_FALSE(tester.findState<tavik::InputDialogState>());
    // An empty expected label stands for the default one, the id as text: for id 42 that is "42".
    EXPECT_EQ(stored(id).label, c.label.isEmpty() ? QString::number(id) : c.label);
    EXPECT_EQ(profiles->writes().generation() != writes, c.writes);
  }
}

TEST_F(EditProfileTest, RuntimeConfigShowsTheFinalConfigurationReadOnly) {
  initNative();
  Profile p = Profile::normal(u"Sub"_s);
  action().putProfile(p);
  settle();
  mount(previewProfilePage(p));
  ASSERT_TRUE(pumpUntil([&] {
    auto* page = tester.findState<EditorPageState>();
    return page && page->controller();
  }));
  auto* page = tester.findState<EditorPageState>();
  EXPECT_TRUE(page->readOnly());
  EXPECT_EQ(page->controller()->document().text(), u"mixed-port: 7890\n# profile %1\n"_s.arg(p.id));
  // Comparing the whole list shows that the configuration was asked for once and for this profile.
  EXPECT_EQ(setup->asked, QList<qint64>{p.id});
}

}  // namespace
}  // namespace ov::test
