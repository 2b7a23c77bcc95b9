// The general page: its six sections in order, every switch writing its one value, the
// controller's secret and the proxy credentials drawn, masked and checked, the delay timeouts
// offered, the hosts row and its editor, the rows that open other pages, and its pictures.

#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/form/edit_view.h"
#include "app/common/ui/form/map_edit_view.h"
#include "app/features/general/ui/general_items.h"
#include "app/features/on_demand/ui/on_demand_view.h"
#include "app/features/user_agents/ui/user_agents_view.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "tests/app/features/general_ui/general_view_fixture.h"
#include "tests/app/providers/log_capture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/clipped_text.h"

#include <QRegularExpression>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// The size check carries the empty case, which the pattern alone would accept.
bool lettersAndDigits(const QString& text, int length) {
  static const QRegularExpression shape(u"^[A-Za-z0-9]*$"_s);
  return text.size() == length && shape.match(text).hasMatch();
}

class GeneralViewTest : public GeneralViewFixture {
 protected:
  // Counts the patch's and the network settings' changes from now on.
  void countWrites() {
    // The handles that listen returns are stored in `keep` so that the listeners stay registered
    // after this method ends. Call it after the test has prepared its state, or the preparation is
    // counted as well.
    keep.push_back(container().listen(patchClashConfigProvider, [this](const auto&, const auto&) { ++writes; }));
    keep.push_back(container().listen(networkSettingProvider, [this](const auto&, const auto&) { ++writes; }));
  }
  // The subtitle line of the row named `title`, none when the row has one line or is not shown.
  std::optional<QString> subtitleOf(const QString& title) {
    // A row's label holds the title on its first line and the subtitle after it, so "Port\n7890"
    // gives "7890". Everything after the first line break is returned, further breaks included.
    const auto node = probe.named(title);
    if (!node || !node->label.contains(u'\n')) return std::nullopt;
    return node->label.section(u'\n', 1);
  }
  // One count for both providers: a test that expects 0 also shows that the other settings object
  // was left alone.
  int writes = 0;
};

TEST_F(GeneralViewTest, SixSectionsInOrderEachWithItsRows) {
  mount();
  // Each text has to lie strictly lower than the one before, and a text that is not found fails
  // the check too. Section titles, rows and footers are therefore listed together in one sequence,
  // which also pins each footer to the end of its own section.
  EXPECT_TRUE(shownInOrder({u"Startup and background"_s, u"Auto launch"_s, u"Silent launch"_s, u"Auto run"_s, u"On demand"_s,
                            u"Minimize on exit"_s, u"Auto run starts the proxy when the app opens."_s, u"Requests"_s,
                            u"User-Agent"_s, u"Verify TLS certificates"_s, u"Inbound"_s, u"Port"_s, u"Allow LAN"_s,
                            u"External controller"_s, u"Authentication"_s, u"The external controller listens on port 9090."_s,
                            u"Connection"_s, u"Delay test timeout"_s, u"Always find process"_s, u"Auto close connections"_s,
                            u"Only count proxy traffic"_s,
                            u"Auto close connections: The core closes every connection on a proxy change also while this is off."_s,
                            u"Core"_s, u"Hosts"_s, u"Append system DNS"_s,
                            u"Logs and diagnostics"_s, u"Logcat"_s, u"While Logcat is on, the app receives the core’s log; turning it off stops the log."_s}))
      << probe.describe();
  EXPECT_TRUE(probe.showsText(u"Applies to subscriptions and the app’s other requests; with it off they are open to man-in-the-middle attacks. Backups, app updates and the core’s own downloads always verify."_s));
  // The override section follows its leading rows and heads its footer with its explanation.
  EXPECT_TRUE(shownInOrder({u"Append system DNS"_s, u"Add override entry"_s}));
  EXPECT_TRUE(probe.showsText(u"Added entries replace every profile’s own setting."_s));
  EXPECT_EQ(subtitleOf(u"User-Agent"_s), u"Default"_s);
  EXPECT_EQ(subtitleOf(u"Port"_s), u"7890"_s);
  EXPECT_EQ(subtitleOf(u"Hosts"_s), u"None"_s);
  EXPECT_TRUE(probe.shows(u"8000 ms"_s)) << "the stored timeout";
  // These three rows depend on a switch: the secret on the external controller, the account and
  // password on authentication. Both are off in the default state, so none of the rows may appear.
  for (const QString& hidden : {u"External controller secret"_s, u"Account"_s, u"Password"_s})
    EXPECT_FALSE(probe.shows(hidden)) << hidden.toStdString();

  // Watched values follow.
  changePatch([](PatchClashConfig& p) {
    // The page is already mounted when these values change, so the new subtitles show that the
    // rows follow the providers and do not keep what they read at the first build.
    p.globalUa = u"Agent/2.0"_s;
    p.mixedPort = 7999;
  });
  EXPECT_EQ(subtitleOf(u"User-Agent"_s), u"Agent/2.0"_s);
  EXPECT_EQ(subtitleOf(u"Port"_s), u"7999"_s);
}

TEST_F(GeneralViewTest, EverySwitchWritesItsOneValue) {
  struct Case {
    QString title;
    // Reads the container at each call, so the same function gives the value before and after a
    // tap.
    std::function<bool()> read;
  };
  const Case cases[] = {
      {u"Auto launch"_s, [this] { return settings().autoLaunch; }},
      {u"Silent launch"_s, [this] { return settings().silentLaunch; }},
      {u"Auto run"_s, [this] { return settings().autoRun; }},
      {u"Minimize on exit"_s, [this] { return settings().minimizeOnExit; }},
      {u"Verify TLS certificates"_s, [this] { return settings().checkCertificate; }},
      {u"Allow LAN"_s, [this] { return patch().allowLan; }},
      {u"Always find process"_s, [this] { return patch().findProcessMode == FindProcessMode::always; }},
      {u"Auto close connections"_s, [this] { return settings().closeConnections; }},
      {u"Only count proxy traffic"_s, [this] { return settings().onlyStatisticsProxy; }},
      {u"Append system DNS"_s, [this] { return network().appendSystemDns; }},
      {u"Logcat"_s, [this] { return settings().openLogs; }},
  };
  mount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    const bool before = c.read();
    // A snapshot of the whole configuration, taken anew for every switch. After two taps it must
    // be equal again, so a switch that also left a change in some other setting fails here even
    // though its own value is back.
    const Config others = container().read(configProvider);
    ASSERT_TRUE(tapSettled(c.title)) << probe.describe();
    EXPECT_EQ(c.read(), !before);
    ASSERT_TRUE(tapSettled(c.title));
    EXPECT_EQ(c.read(), before) << "and back";
    EXPECT_EQ(container().read(configProvider), others) << "nothing else changed";
  }
  // Off is "strict", whatever was stored.
  EXPECT_EQ(patch().findProcessMode, FindProcessMode::strict);
}

TEST_F(GeneralViewTest, TheControllerDrawsAMaskedSecretAndForgetsItWhenClosed) {
  LogCapture log;
  mount();
  ASSERT_TRUE(tapSettled(u"External controller"_s));
  // Copied now because closing the controller empties the stored secret, and both the later
  // comparison and the log check need the first one.
  const QString first = patch().secret;
  EXPECT_EQ(patch().externalController, ExternalControllerStatus::open);
  EXPECT_TRUE(lettersAndDigits(first, 16));
  ASSERT_TRUE(probe.shows(u"External controller secret"_s)) << probe.describe();
  EXPECT_EQ(subtitleOf(u"External controller secret"_s), secretMask());
  EXPECT_FALSE(probe.showsText(first)) << "never in clear on the page";

  ASSERT_TRUE(tapSettled(u"External controller"_s));
  EXPECT_EQ(patch().externalController, ExternalControllerStatus::close);
  EXPECT_TRUE(patch().secret.isEmpty());
  EXPECT_FALSE(probe.shows(u"External controller secret"_s));

  ASSERT_TRUE(tapSettled(u"External controller"_s));
  EXPECT_TRUE(lettersAndDigits(patch().secret, 16));
  EXPECT_NE(patch().secret, first) << "a new secret";
  // Runs while the controller is open for the second time, so both secrets are looked for. The
  // order matters: closed, the stored secret would be empty, and every string contains the empty
  // string, so each line would be reported.
  for (const QString& line : log.lines) {
    EXPECT_FALSE(line.contains(first)) << line.toStdString();
    EXPECT_FALSE(line.contains(patch().secret)) << line.toStdString();
  }
}

TEST_F(GeneralViewTest, TheSecretIsEditedObscuredTrimmedAndNeverEmpty) {
  // Set before the mount with a known secret, so that the row is there from the start and the
  // dialog's initial text can be compared.
  changePatch([](PatchClashConfig& p) {
    p.externalController = ExternalControllerStatus::open;
    p.secret = u"s3cret"_s;
  });
  mount();
  // Counting starts only now, so the change that prepared the secret is not among the writes.
  countWrites();
  ASSERT_TRUE(tapSettled(u"External controller secret"_s)) << probe.describe();
  ASSERT_TRUE(inputDialog());
  EXPECT_TRUE(inputDialog()->widget().obscureText);
  EXPECT_EQ(inputDialog()->controller().text(), u"s3cret"_s) << "opens with the current value, hidden";
  EXPECT_FALSE(probe.showsText(u"s3cret"_s));
  // submitInput tells whether the dialog is still open, so true means the input was refused. Three
  // spaces trim to nothing, which the dialog answers with its message.
  ASSERT_TRUE(submitInput(u"   "_s));
  EXPECT_TRUE(probe.showsText(u"External controller secret cannot be empty"_s)) << probe.describe();
  // Typed into the same dialog, which the refusal left open. False means that it closed, so the
  // value was accepted; " s3cret " trims to the stored "s3cret" and there is nothing to write.
  ASSERT_FALSE(submitInput(u" s3cret "_s));
  EXPECT_EQ(writes, 0) << "the same value after trimming writes nothing";
  // The accepted input closed the dialog, so the row has to be tapped again before another value
  // can be typed. " n3w " is stored as "n3w", and that is the single write counted.
  ASSERT_TRUE(tapSettled(u"External controller secret"_s));
  ASSERT_FALSE(submitInput(u" n3w "_s));
  EXPECT_EQ(patch().secret, u"n3w"_s);
  EXPECT_EQ(writes, 1);
}

TEST_F(GeneralViewTest, AuthenticationDrawsCredentialsOnceAndTheAccountLosesItsColons) {
  LogCapture log;
  mount();
  ASSERT_TRUE(tapSettled(u"Authentication"_s));
  // A copy of the first draw. The refused password case below expects exactly this password to be
  // still stored, and the log check at the end looks for it.
  const AuthenticationProps drawn = network().authentication;
  EXPECT_TRUE(drawn.enable);
  EXPECT_TRUE(lettersAndDigits(drawn.username, 4));
  EXPECT_TRUE(lettersAndDigits(drawn.password, 8));
  // The two rows must open between the switch and the section's footer, not after it.
  EXPECT_TRUE(shownInOrder({u"Authentication"_s, u"Account"_s, u"Password"_s, u"The external controller listens on port 9090."_s}))
      << probe.describe();
  EXPECT_EQ(subtitleOf(u"Account"_s), drawn.username);
  EXPECT_EQ(subtitleOf(u"Password"_s), secretMask());

  struct Case {
    QString row, typed;
    std::optional<QString> refusal;  // none: accepted
    QString stored;                  // what the row's value then is
  };
  // The cases run in order on the same page and build on each other. The first stores "ab  c", and
  // the two refused accounts after it must leave that in place. ":::" counts as empty because
  // nothing remains once its colons are gone. A password is only trimmed: " p:ss word " keeps its
  // colon and inner space and is stored as "p:ss word".
  const Case cases[] = {
      {u"Account"_s, u"  a:b : c "_s, std::nullopt, u"ab  c"_s},
      {u"Account"_s, u":::"_s, u"Account cannot be empty"_s, u"ab  c"_s},
      {u"Account"_s, u"  "_s, u"Account cannot be empty"_s, u"ab  c"_s},
      {u"Password"_s, u" "_s, u"Password cannot be empty"_s, drawn.password},
      {u"Password"_s, u" p:ss word "_s, std::nullopt, u"p:ss word"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.toStdString() + " <" + c.typed.toStdString() + ">");
    ASSERT_TRUE(tapSettled(c.row)) << probe.describe();
    ASSERT_TRUE(inputDialog());
    // Only the password is typed hidden; the account stays readable, as it is on its row.
    EXPECT_EQ(inputDialog()->widget().obscureText, c.row == u"Password"_s);
    EXPECT_EQ(submitInput(c.typed), c.refusal.has_value());
    if (c.refusal) {
      EXPECT_TRUE(probe.showsText(*c.refusal)) << probe.describe();
      // A refused input leaves the dialog on top of the page. Without closing it here, the next
      // case could not start from the page's rows.
      back();
    }
    // Read after the dialog is gone, so a refused case also shows that leaving the dialog stored
    // nothing.
    const AuthenticationProps now = network().authentication;
    EXPECT_EQ(c.row == u"Account"_s ? now.username : now.password, c.stored);
  }
  EXPECT_FALSE(probe.showsText(u"p:ss word"_s));

  // Off hides the rows and keeps the credentials; on again draws nothing new.
  ASSERT_TRUE(tapSettled(u"Authentication"_s));
  // The account row vanishes with the switch, yet the stored name is checked right after: hiding
  // the rows must not clear the values, or the next switching on would draw new ones.
  EXPECT_FALSE(probe.shows(u"Account"_s));
  EXPECT_EQ(network().authentication.username, u"ab  c"_s);
  ASSERT_TRUE(tapSettled(u"Authentication"_s));
  EXPECT_EQ(network().authentication.username, u"ab  c"_s);
  EXPECT_EQ(network().authentication.password, u"p:ss word"_s);
  // The account and password are joined by a colon. Since the account has none of its own, the
  // first colon ends the name, and the password's colon in "p:ss word" causes no doubt about where
  // it starts.
  EXPECT_EQ(network().authentication.credentials(), QList<QString>{u"ab  c:p:ss word"_s});
  for (const QString& line : log.lines) {
    EXPECT_FALSE(line.contains(drawn.password)) << line.toStdString();
    EXPECT_FALSE(line.contains(u"p:ss word"_s)) << line.toStdString();
  }
}

TEST_F(GeneralViewTest, TheDelayTimeoutOffersExactlyFiveValues) {
  mount();
  ASSERT_TRUE(tapSettled(u"Delay test timeout"_s)) << probe.describe();
  // The choices live in the popup's widget, so they are read from there; that gives their order
  // and the checked one, which a search for single texts would not.
  tk::Element* menu = tester.findWidget<tavik::PopupMenu>();
  ASSERT_TRUE(menu) << probe.describe();
  QList<QString> offered;
  std::optional<size_t> checked;
  // A reference into the open menu's widget. The labels are copied out and compared before the tap
  // below, which closes the menu.
  const auto& items = static_cast<const tavik::PopupMenu&>(menu->widget()).items;
  for (size_t i = 0; i < items.size(); ++i) {
    offered.append(items[i].label);
    if (items[i].checked == true) checked = i;
  }
  EXPECT_EQ(offered, (QList<QString>{u"500 ms"_s, u"1000 ms"_s, u"2000 ms"_s, u"5000 ms"_s, u"8000 ms"_s}));
  // The index counts from zero: 8000 ms is the fifth of the five values, so it stands at 4.
  EXPECT_EQ(checked, 4u) << "the stored 8000";
  ASSERT_TRUE(tapSettled(u"2000 ms"_s));
  EXPECT_EQ(settings().delayTestTimeout, 2000);
  // With the menu closed, the row is what shows the timeout. It must read the new value, and the
  // old one must be gone from both the row and the menu.
  EXPECT_TRUE(probe.shows(u"2000 ms"_s));
  EXPECT_FALSE(probe.shows(u"8000 ms"_s)) << "the menu closed";
}

TEST_F(GeneralViewTest, TheHostsRowCountsItsEntriesAndTheEditorReplacesTheMap) {
  // Stands for a module named Blocker that has taken over "ads.test". Only that host may be marked
  // in the editor, which is why a second host without a takeover is added below.
  MitmTakeover takeover;
  takeover.hosts.insert(u"ads.test"_s, u"Blocker"_s);
  // The page is opened from the tools page here, so the editor opens on top of a page that was
  // itself opened by the user. The override sits above the navigator and so reaches all of them.
  mount({mitmTakeoverProvider.overrideWith([takeover](Ref&) -> QCoro::Task<MitmTakeover> { co_return takeover; })},
        tk::Brightness::light, true);
  // Added one at a time to see both forms of the count, "1 item" and "2 items".
  changePatch([](PatchClashConfig& p) { p.hosts.insert(u"ads.test"_s, u"0.0.0.0"_s); });
  EXPECT_EQ(subtitleOf(u"Hosts"_s), u"1 item"_s);
  changePatch([](PatchClashConfig& p) { p.hosts.insert(u"nas.lan"_s, u"10.0.0.9"_s); });
  EXPECT_EQ(subtitleOf(u"Hosts"_s), u"2 items"_s);
  const OrderedMap<QString, QString> before = patch().hosts;

  // Closed without saving: the map stays.
  ASSERT_TRUE(tapSettled(u"Hosts"_s));
  auto* editor = tester.findState<EditViewState<InputPair>>();
  ASSERT_TRUE(editor) << probe.describe();
  EXPECT_EQ(editor->entries(), (QList<InputPair>{{u"ads.test"_s, u"0.0.0.0"_s}, {u"nas.lan"_s, u"10.0.0.9"_s}}));
  EXPECT_TRUE(probe.showsText(u"Overridden by the module Blocker"_s)) << probe.describe();
  // The whole label is compared, not just searched: a takeover note on this row would add to the
  // host and its address and fail the check.
  EXPECT_EQ(probe.named(u"nas.lan"_s)->label, u"nas.lan\n10.0.0.9"_s) << "no module takes it over";
  // Leaves without handleSave, so nothing the editor holds may reach the patch. The entries are
  // compared as a list, so a changed order would be noticed as well.
  back();
  EXPECT_EQ(patch().hosts.entries(), before.entries());

  // Saved: the editor's map in its order.
  ASSERT_TRUE(tapSettled(u"Hosts"_s));
  // The state found earlier belonged to the editor that was just closed. It must be looked up
  // again, since the old pointer may no longer be used.
  editor = tester.findState<EditViewState<InputPair>>();
  ASSERT_TRUE(editor);
  // Opens the entry form over the editor. Frames have to settle before the form's state can be
  // found, and again after its submit before the editor's list is read.
  editor->handleAdd();
  settleFrames();
  auto* form = tester.findState<_MapEntryFormState>();
  ASSERT_TRUE(form) << probe.describe();
  form->keyController().setText(u"git.lan"_s);
  form->valueController().setText(u"10.0.0.7, 10.0.0.8"_s);
  form->handleSubmit();
  settleFrames();
  // Submitting the form adds the entry to the editor's own list, which is now 3 long. Saving the
  // editor is the separate step that brings the list into the patch.
  ASSERT_EQ(editor->entries().size(), 3) << probe.describe();
  editor->handleSave();
  settleFrames();
  EXPECT_FALSE(tester.findState<EditViewState<InputPair>>()) << "closed";
  // The new host comes last and the two older ones keep their places. Its two addresses stay
  // together in one value, comma included.
  EXPECT_EQ(patch().hosts.entries(), (QList<std::pair<QString, QString>>{
                                         {u"ads.test"_s, u"0.0.0.0"_s}, {u"nas.lan"_s, u"10.0.0.9"_s}, {u"git.lan"_s, u"10.0.0.7, 10.0.0.8"_s}}));
  EXPECT_EQ(subtitleOf(u"Hosts"_s), u"3 items"_s);
}

TEST_F(GeneralViewTest, RowsOpenTheirPagesAndThePortFormIsAwaited) {
  mount();
  struct Case {
    QString row;
    // Asked twice in each case: true after the tap and false after going back, so a page that
    // stays open is caught before the next row is tapped.
    std::function<bool()> opened;
  };
  const Case cases[] = {
      {u"User-Agent"_s, [this] { return tester.findWidget<UserAgentsView>() != nullptr; }},
      {u"On demand"_s, [this] { return tester.findWidget<OnDemandView>() != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.toStdString());
    ASSERT_TRUE(tapSettled(c.row)) << probe.describe();
    EXPECT_TRUE(c.opened()) << probe.describe();
    back();
    EXPECT_FALSE(c.opened());
  }
  // The form is opened through the row's state and not by a tap, because the future it returns is
  // what is tested here and a tap would not hand it over.
  auto* port = tester.findState<PortItemState>();
  ASSERT_TRUE(port);
  const tk::Future<tk::RouteResult> shown = port->handleShowPortForm();
  settleFrames();
  // A caller that awaits the form must go on only once the sheet has closed. So the future is
  // still open after the frames have settled, and completed once the sheet is dismissed.
  EXPECT_FALSE(shown.isCompleted()) << "open until the sheet closes";
  back();
  EXPECT_TRUE(shown.isCompleted());
}

TEST_F(GeneralViewTest, Pictures) {
  // Switching these on by hand with fixed values makes the optional rows part of the pictures. The
  // account is shown in clear, so a drawn name would give a different picture on every run.
  changePatch([](PatchClashConfig& p) {
    p.externalController = ExternalControllerStatus::open;
    p.secret = u"fixedsecret"_s;
    p.hosts.insert(u"nas.lan"_s, u"10.0.0.9"_s);
    p.generalOverrideKeys.insert(GeneralOverrideKey::ipv6);
  });
  container().notifier(networkSettingProvider).update([](NetworkProps p) {
    p.authentication.enable = true;
    p.authentication.username = u"user"_s;
    p.authentication.password = u"password"_s;
    return p;
  });
  // Each mount first replaces the old tree with an empty box, so the dark picture carries over no
  // widget state from the light one.
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    mount({}, b);
    settleFrames();
    const char* name = b == tk::Brightness::dark ? "general_dark" : "general_light";
    tavik::expectMatchesReference(tester.render(), name);
    // Checked beside the picture, so that cut-off text is reported as such and does not depend on
    // the reference image showing it whole.
    test::expectNoClippedText(tester, name);
  }
  // The largest text scale the theme page offers, and the languages whose words run longest or
  // draw in another script: every text whole, nothing drawn over its neighbour.
  const struct {
    // The name serves as the reference image's name, as the trace in a failure message and as the
    // label of the clipped text check.
    const char* name;
    double scale;
    const char* language;
  } variants[] = {{"general_scale_140", 1.4, "en"}, {"general_fr", 1, "fr"}, {"general_ru", 1, "ru"}, {"general_ja", 1, "ja"}};
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    // A scale of 1 is passed as no value, which leaves the platform's own scale in force; only 1.4
    // is set explicitly. Both members are read by mount, so they must be assigned before it. They
    // are set anew in every round, so French is not drawn at the 1.4 of the round before.
    textScale = v.scale == 1 ? std::nullopt : std::optional<double>(v.scale);
    language = QString::fromLatin1(v.language);
    mount();
    settleFrames();
    tavik::expectMatchesReference(tester.render(), v.name);
    test::expectNoClippedText(tester, v.name);
  }
}

}  // namespace
}  // namespace ov::testing
