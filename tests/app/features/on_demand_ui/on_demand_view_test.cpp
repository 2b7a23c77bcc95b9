// The on-demand page: the excluded SSIDs through the entry dialog, the selection, delete without
// a question, and the location permission button over answers the test gives.

#include "app/features/on_demand/ssid_edits.h"
#include "app/features/on_demand/ui/on_demand_view.h"
#include "app/providers/location_permissions.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/forms/text_form_field.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pasted_text.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// The system's answers, as the test sets them.
class OnDemandWifiAnswers final : public WifiPermissionPlatform {
 public:
  WifiSsidPermission checked = WifiSsidPermission::denied;
  WifiSsidPermission answer = WifiSsidPermission::denied;
  int requests = 0;
  QCoro::Task<WifiSsidPermission> check() override { co_return checked; }
  QCoro::Task<WifiSsidPermission> request() override {
    ++requests;
    co_return answer;
  }
};

class OnDemandViewTest : public ToolsFixture {
 protected:
  void SetUp() override {
    replaceContainer({wifiPermissionPlatformProvider.overrideWithValue(std::shared_ptr<WifiPermissionPlatform>(wifi))});
    // The list lives while something reads it, as the running app's configuration does.
    held.push_back(container().listen(excludeSSIDsProvider, [](const auto&, const auto&) {}));
  }
  void open(QList<QString> ssids = {u"Home"_s, u"Office"_s, u"Cafe"_s}) {
    container().notifier(excludeSSIDsProvider).setValue(std::move(ssids));
    mount(viewFor(platform));
  }
  static tk::WidgetRef viewFor(SupportPlatform platform) {
    auto view = tk::make<OnDemandView>();
    view->platform = platform;
    return view;
  }
  OnDemandViewState* page() { return tester.findState<OnDemandViewState>(); }
  tavik::InputDialogState* dialog() { return tester.findState<tavik::InputDialogState>(); }
  QList<QString> ssids() { return container().read(excludeSSIDsProvider); }
  void settle() {
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  void permission(WifiSsidPermission state) {
    container().notifier(locationPermissionsProvider).setValue(state);
    tester.pumpAndSettle();
  }
  // Opens the entry dialog for `ssid` (none: a new one), types and submits; the dialog still
  // open, or null once it closed.
  tavik::InputDialogState* enter(const std::optional<QString>& ssid, const QString& text) {
    page()->handleAddOrUpdate(ssid);
    settle();
    if (!dialog()) return nullptr;
    dialog()->controller().setText(text);
    tester.pumpAndSettle();
    dialog()->submit();
    settle();
    return dialog();
  }
  void press(const QString& name) {
    ASSERT_TRUE(probe.tap(name)) << name.toStdString() << "\n" << probe.describe();
    settle();
  }

  std::shared_ptr<OnDemandWifiAnswers> wifi = std::make_shared<OnDemandWifiAnswers>();
  // The page as Windows shows it, unless a test asks for another system's.
  SupportPlatform platform = SupportPlatform::Windows;
};

TEST_F(OnDemandViewTest, AnEditedSsidMovesLastAndAnUnchangedOneChangesNothing) {
  open();
  EXPECT_EQ(frontTitle(), u"On demand"_s);
  EXPECT_EQ(shownInOrder({u"Cafe"_s, u"Office"_s, u"Home"_s}), (QStringList{u"Home"_s, u"Office"_s, u"Cafe"_s}));
  EXPECT_FALSE(enter(u"Home"_s, u"Lab"_s)) << probe.describe();
  EXPECT_EQ(ssids(), (QList<QString>{u"Office"_s, u"Cafe"_s, u"Lab"_s}));
  EXPECT_EQ(shownInOrder({u"Lab"_s, u"Cafe"_s, u"Office"_s}), (QStringList{u"Office"_s, u"Cafe"_s, u"Lab"_s}));

  EXPECT_FALSE(enter(u"Office"_s, u"Office"_s));
  EXPECT_EQ(ssids(), (QList<QString>{u"Office"_s, u"Cafe"_s, u"Lab"_s})) << "unchanged: stays in place";
}

TEST_F(OnDemandViewTest, TheDialogRefusesEmptyAndTakenSsidsAndKeepsBlanksAndCase) {
  open();
  ASSERT_TRUE(enter(std::nullopt, u"Cafe"_s)) << "refused: the dialog stays";
  EXPECT_TRUE(probe.shows(u"Add SSID"_s)) << probe.describe();
  EXPECT_TRUE(probe.showsText(u"SSID already exists"_s)) << probe.describe();
  dialog()->controller().setText(u""_s);
  tester.pumpAndSettle();
  dialog()->submit();
  settle();
  EXPECT_TRUE(probe.showsText(u"SSID cannot be empty"_s)) << probe.describe();
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  settle();
  EXPECT_EQ(ssids().size(), 3);

  EXPECT_FALSE(enter(std::nullopt, u"cafe"_s));
  EXPECT_FALSE(enter(std::nullopt, u" Cafe "_s));
  EXPECT_EQ(ssids(), (QList<QString>{u"Home"_s, u"Office"_s, u"Cafe"_s, u"cafe"_s, u" Cafe "_s}));
}

TEST_F(OnDemandViewTest, TheFieldTakesAt32Characters) {
  open();
  page()->handleAddOrUpdate(u"Home"_s);
  settle();
  EXPECT_TRUE(probe.shows(u"Edit SSID"_s)) << probe.describe();
  const tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::TextFormField); });
  ASSERT_TRUE(e);
  const auto& formatters = static_cast<const tavik::TextFormField&>(e->widget()).inputFormatters;
  EXPECT_EQ(keptOfPaste(formatters, QString(kSsidMaxLength, u'w') + u"x"_s), QString(kSsidMaxLength, u'w'));
}

TEST_F(OnDemandViewTest, SelectAllTogglesAndDeleteRemovesAtOnce) {
  open();
  EXPECT_TRUE(probe.shows(u"Add"_s));
  EXPECT_FALSE(probe.shows(u"Select all"_s));
  page()->handleToggle(u"Office"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(probe.shows(u"Add"_s)) << "selecting: delete and select all";
  press(u"Select all"_s);
  EXPECT_EQ(page()->selection(), (QSet<QString>{u"Home"_s, u"Office"_s, u"Cafe"_s}));
  press(u"Select all"_s);
  EXPECT_TRUE(page()->selection().isEmpty());
  EXPECT_TRUE(probe.shows(u"Add"_s));

  page()->handleToggle(u"Home"_s);
  tester.pumpAndSettle();
  // A tap on a row toggles it while selecting, instead of opening the dialog.
  press(u"Cafe"_s);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(page()->selection(), (QSet<QString>{u"Home"_s, u"Cafe"_s}));
  press(u"Delete"_s);
  EXPECT_EQ(ssids(), QList<QString>{u"Office"_s}) << "no question asked";
  EXPECT_FALSE(probe.showsText(u"Are you sure"_s));
  EXPECT_TRUE(page()->selection().isEmpty());
}

TEST_F(OnDemandViewTest, AnEmptyListShowsItsStateUnderTheHeaderWithOnlyAdd) {
  open({});
  EXPECT_TRUE(probe.showsText(u"SSIDs are empty"_s)) << probe.describe();
  EXPECT_EQ(shownInOrder({u"SSIDs are empty"_s, u"Exclude SSIDs"_s, u"Prerequisites"_s}),
            (QStringList{u"Prerequisites"_s, u"Exclude SSIDs"_s, u"SSIDs are empty"_s}));
  EXPECT_TRUE(probe.shows(u"Add"_s));
  EXPECT_FALSE(probe.shows(u"Delete"_s));
  EXPECT_FALSE(enter(std::nullopt, u"Home"_s));
  EXPECT_EQ(ssids(), QList<QString>{u"Home"_s});
  EXPECT_FALSE(probe.showsText(u"SSIDs are empty"_s));
}

TEST_F(OnDemandViewTest, ThePermissionButtonAsksOnlyWhatItMust) {
  open();
  const QString required = u"Location permission required"_s;

  permission(WifiSsidPermission::granted);
  press(u"Authorized"_s);
  EXPECT_EQ(wifi->requests, 0);
  EXPECT_FALSE(probe.showsText(required));

  // Permanently denied: straight to the settings offer; "Go" says there is nothing to open here.
  permission(WifiSsidPermission::permanentlyDenied);
  press(u"Tap to authorize"_s);
  EXPECT_EQ(wifi->requests, 0);
  EXPECT_TRUE(probe.showsText(u"Location permission was denied"_s)) << probe.describe();
  press(u"Go"_s);
  EXPECT_TRUE(probe.showsText(u"This system has no location privacy settings to open."_s)) << probe.describe();
  press(u"Confirm"_s);

  // Denied: the system is asked; a refusal offers the settings, a grant ends it.
  permission(WifiSsidPermission::denied);
  press(u"Tap to authorize"_s);
  EXPECT_EQ(wifi->requests, 1);
  EXPECT_TRUE(probe.showsText(required)) << probe.describe();
  press(u"Cancel"_s);
  EXPECT_FALSE(probe.showsText(u"This system has no location privacy settings to open."_s));

  permission(WifiSsidPermission::denied);
  wifi->answer = WifiSsidPermission::granted;
  press(u"Tap to authorize"_s);
  EXPECT_EQ(wifi->requests, 2);
  EXPECT_FALSE(probe.showsText(required));
  EXPECT_TRUE(probe.shows(u"Authorized"_s)) << probe.describe();
}

TEST_F(OnDemandViewTest, OnLinuxNoLocationPermissionIsShownAndTheListStillWorks) {
  platform = SupportPlatform::Linux;
  for (const WifiSsidPermission state : {WifiSsidPermission::granted, WifiSsidPermission::denied}) {
    open();
    permission(state);
    for (const QString& text : {u"Prerequisites"_s, u"Location permission"_s, u"Android"_s, u"Authorized"_s, u"Tap to authorize"_s})
      EXPECT_FALSE(probe.showsText(text)) << text.toStdString() << "\n" << probe.describe();
    EXPECT_TRUE(probe.showsText(u"Exclude SSIDs"_s)) << probe.describe();
  }
  EXPECT_FALSE(enter(std::nullopt, u"Lab"_s)) << probe.describe();
  EXPECT_EQ(ssids(), (QList<QString>{u"Home"_s, u"Office"_s, u"Cafe"_s, u"Lab"_s}));
  EXPECT_EQ(wifi->requests, 0);
}

TEST_F(OnDemandViewTest, Pictures) {
  for (const bool empty : {false, true}) {
    for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
      container().notifier(excludeSSIDsProvider).setValue(empty ? QList<QString>{} : QList<QString>{u"Home"_s, u"Office"_s, u"Cafe"_s});
      permission(empty ? WifiSsidPermission::granted : WifiSsidPermission::denied);
      mount(viewFor(platform), QSizeF(400, 760), b);
      if (!empty) {
        page()->handleToggle(u"Office"_s);
        tester.pumpAndSettle();
      }
      // The empty-state picture draws its shape and accents at random: fixed here.
      for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<tavik::EmptyIllustrationState*>(x.stateBase()); })) {
        auto* state = static_cast<tavik::EmptyIllustrationState*>(e->stateBase());
        state->shapeIndex = 1;
        state->accentLayout = 0;
        e->markNeedsBuild();
      }
      tester.pumpAndSettle();
      const std::string name = std::string("on_demand_") + (empty ? "empty" : "selecting") + (b == tk::Brightness::dark ? "_dark" : "_light");
      tavik::expectMatchesReference(tester.render(), name.c_str());
    }
  }
}

}  // namespace
}  // namespace ov::testing
