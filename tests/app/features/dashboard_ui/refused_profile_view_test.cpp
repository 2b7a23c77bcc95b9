// A tap on a profile the real HarbexCore refuses, with the core manager applying as the program
// does: the profiles page keeps its mark on the profile that still runs, the dashboard's profile
// card keeps that profile's name and counts, and the banner names the rule where it was written.

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/profiles_card.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/manager/core_manager.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/providers/assembly/assembly_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Runs a real core with one profile applied, mounts the profiles page and the dashboard card side
// by side, and taps a second profile whose rule names a missing target. SetUp writes both profiles
// to disk and points the fixture's ports at them, so the core manager can look up either one. The
// test notes the card's lines and the applied config's hash before the tap, pumps frames until a
// banner and a group refresh have come, and then compares. Both profiles share the proxies and
// group below and differ in their rules.
const QString kProxiesAndGroup = u"proxies:\n"
                                 "  - {name: hk, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
                                 "  - {name: jp, type: ss, server: 127.0.0.1, port: 2, cipher: aes-128-gcm, password: x}\n"
                                 "proxy-groups:\n  - {name: Auto, type: select, proxies: [hk, jp]}\n"_s;

class RefusedProfileView : public AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    // The core has to be up before applyProfile below can hand it a config.
    startAndInitCore();
    // The running profile: 1 group, 2 proxies, 3 rules.
    safeWriteAsString(appPath().getProfilePath(profile.id),
                      kProxiesAndGroup + u"rules:\n  - DOMAIN,a.test,hk\n  - DOMAIN,b.test,jp\n  - MATCH,Auto\n"_s);
    // Its single rule points at NOPE, which the shared block does not define. With 1 rule against
    // the running profile's 3, the card's counts would also change if it moved to this profile.
    refused = fileProfile(202, u"other"_s);
    safeWriteAsString(appPath().getProfilePath(refused.id), kProxiesAndGroup + u"rules:\n  - DOMAIN,missing.test,NOPE\n"_s);
    refusedState.profileId = refused.id;
    refusedState.profileType = ProfileType::file;
    ports->profiles = [this] { return QList<Profile>{profile, refused}; };
    ports->setupState = [this](std::optional<qint64> id) -> QCoro::Task<SetupState> {
      // No id gives an empty state, the refused id its own state, and any other id the running
      // profile's.
      SetupState s = !id ? SetupState{} : *id == refused.id ? refusedState : state;
      co_return s;
    };
    ports->cancelDelayTests = [] {};
    // The provider is set apart from the port above, so that both hold the same two profiles.
    container().notifier(profilesProvider).setValue({profile, refused});
    // A failure here is fatal to SetUp, and gtest then skips the test body, so the test does not
    // start without a running profile.
    ASSERT_TRUE(run(action().applyProfile()));
  }
  void TearDown() override {
    // The tester is a member and outlives TearDown. The empty box unmounts the widgets before the
    // base takes down what they use.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    AssemblyFixture::TearDown();
  }

  // The profiles page beside the dashboard's profile card, under the core manager.
  void mount() {
    tk::SemanticsProperties cardRegion;
    cardRegion.label = u"Dashboard card"_s;
    auto card = tk::make<tk::Semantics>(
        cardRegion, tk::make<DashboardDensityScope>(DashboardDensity::standard, 1.0,
                                                    tk::make<tk::SizedBox>(280.0, 176.0, tk::make<ProfilesCard>())));
    // As a container the region keeps a semantics node of its own, which dashboardCardLines finds
    // by its label.
    static_cast<tk::Semantics&>(*card).container = true;
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(tk::make<ProfilesView>()), card});
    row->crossAxisAlignment = tk::CrossAxisAlignment::start;
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<CoreManager>(row);
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  bool pumpFramesUntil(const std::function<bool()>& done) {
    // Each check comes after a 16 ms frame, because the widgets show new state when the tester
    // pumps.
    return pumpUntil([&] {
      tester.pump(milliseconds(16));
      return done();
    }, 60000);
  }
  bool selected(const QString& card) {
    // A card without a node counts as not selected.
    const auto node = probe.named(card);
    return node && node->isSelected;
  }
  // Every line the dashboard card shows.
  QStringList dashboardCardLines() {
    QStringList lines;
    // Held in a local because region points into it.
    const tk::SemanticsNode t = probe.tree();
    const tk::SemanticsNode* region = t.findByLabel(u"Dashboard card"_s);
    // Without the region the list is empty, and the checks for expected lines fail.
    if (!region) return lines;
    std::function<void(const tk::SemanticsNode&)> visit = [&](const tk::SemanticsNode& n) {
      lines += n.label.split(u'\n', Qt::SkipEmptyParts);
      for (const tk::SemanticsNode& c : n.children) visit(c);
    };
    visit(*region);
    return lines;
  }

  Profile refused;
  SetupState refusedState;
  // The order matters: pointer is built from the tester and probe from both, and members are built
  // from the top down.
  tk::ViewTester tester{QSizeF(900, 600)};
  tk::PointerTester pointer{tester};
  SemanticsProbe probe{tester, pointer};
};

TEST_F(RefusedProfileView, TheMarkAndTheDashboardStayOnTheProfileThatRuns) {
  mount();
  ASSERT_TRUE(selected(u"plain"_s)) << probe.describe();
  EXPECT_FALSE(selected(u"other"_s));
  const QStringList before = dashboardCardLines();
  // A QStringList compares whole strings here, so 1, 2 and 3 must each be a line of their own: the
  // groups, proxies and rules written in SetUp.
  for (const QString& line : {u"plain"_s, u"1"_s, u"2"_s, u"3"_s})
    EXPECT_TRUE(before.contains(line)) << line.toStdString() << " in " << before.join(u'|').toStdString();
  const std::optional<QString> running = globalState().appliedConfigMd5;

  // Taken before the tap, so the wait below needs a refresh that comes after it.
  const int refreshes = groupRefreshes;
  ASSERT_TRUE(probe.tap(u"other"_s));
  // The refusal reads the groups again, and so does the apply of the profile that stays current.
  ASSERT_TRUE(pumpFramesUntil([&] { return !feedback->banners.isEmpty() && groupRefreshes >= refreshes + 1; }))
      << feedback->banners.join(u'\n').toStdString();
  // Lets the remaining frames run first, so that a second banner from them would be counted.
  tester.pumpAndSettle();
  ASSERT_EQ(feedback->banners.size(), 1) << feedback->banners.join(u'\n').toStdString();
  EXPECT_EQ(feedback->banners[0],
            u"“other” was not applied, and “plain” stays in use. The rule “DOMAIN,missing.test,NOPE” (Edit › Profile) names "
            "“NOPE”, which is not a proxy or proxy group of the profile."_s);
  EXPECT_EQ(container().read(currentProfileIdProvider), profile.id);
  EXPECT_TRUE(selected(u"plain"_s)) << "the mark stays on the profile that runs\n" << probe.describe();
  EXPECT_FALSE(selected(u"other"_s));
  const QStringList after = dashboardCardLines();
  for (const QString& line : {u"plain"_s, u"1"_s, u"2"_s, u"3"_s})
    EXPECT_TRUE(after.contains(line)) << line.toStdString() << " in " << after.join(u'|').toStdString();
  EXPECT_FALSE(after.contains(u"other"_s));
  // The hash is the one noted before the tap: the refused config is not recorded as applied.
  EXPECT_EQ(globalState().appliedConfigMd5, running);
  EXPECT_EQ(coreGroups(), QList<QString>{u"Auto"_s});
}

}  // namespace
}  // namespace ov::testing
