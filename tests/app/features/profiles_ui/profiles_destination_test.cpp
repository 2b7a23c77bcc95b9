// The home page's ways into its screens, tapped as a user does: the four destinations in the
// desktop and the mobile layout, the profiles destination showing the account page, and the
// profiles list in the sheet the dashboard's profile card opens.

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/home/ui/home_page.h"
#include "app/features/home/ui/home_page_view.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/features/profiles/ui/profiles_view.h"
#include "app/models/navigation_item.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/navigation_fixture.h"
#include "tests/support/semantics_probe.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/pointer_tester.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class ProfilesDestinationTest : public NavigationFixture {
 protected:
  ProfilesDestinationTest() : NavigationFixture(shellNavigationPages()) {}
  void SetUp() override {
    // A subscription with 512 MiB of 1 GiB used: its card reads "512MB / 1GB".
    Profile p = Profile::normal(u"Sub"_s, u"http://127.0.0.1/s"_s);
    p.id = 1;
    p.type = ProfileType::url;
    p.subscriptionInfo = SubscriptionInfo{0, 536870912, 1073741824, 0};
    profile = p;
    container().notifier(profilesProvider).setValue(QList<Profile>{p});
    container().notifier(currentProfileIdProvider).setValue(p.id);
  }
  void mount(QSizeF size) {
    setViewSize(size);
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->onGenerateRoute = [](const QString&) -> tk::RouteRef {
      return std::make_shared<HomeRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<HomePage>(); });
    };
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // Taps the tappable node whose whole name is `name` (a navigation button, not a text that
  // happens to read the same); false when there is none.
  bool tapButton(const QString& name) {
    const tk::SemanticsNode tree = probe.tree();
    const tk::SemanticsNode* button =
        tree.find([&](const tk::SemanticsNode& n) { return (n.label == name || tk::accessibleName(n) == name) && n.hasTap(); });
    if (!button) return false;
    probe.tapAt(button->rect.center());
    return true;
  }
  const ProfilesView* profilesList() {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(ProfilesView); });
    return e ? &static_cast<const ProfilesView&>(e->widget()) : nullptr;
  }
  bool showsLine(const QString& text) {
    return probe.tree().find([&](const tk::SemanticsNode& n) { return n.label.split(u'\n').contains(text); }) != nullptr;
  }

  Profile profile;
  tk::PointerTester pointer{tester};
  SemanticsProbe probe{tester, pointer};
};

TEST_F(ProfilesDestinationTest, EachScreenOpensFromItsWayInInTheDesktopAndTheMobileLayout) {
  const struct {
    QSizeF size;
    NavigationItemMode mode;
  } layouts[] = {{{1280, 800}, NavigationItemMode::desktop}, {{600, 1600}, NavigationItemMode::mobile}};
  const struct {
    const char* button;
    const char* title;
  } destinations[] = {{"Proxies", "Proxies"}, {"Profiles", "Ostrel Veltra"}, {"Tools", "Tools"}, {"Dashboard", "Dashboard"}};
  // The mobile view is tall enough to hold the dashboard's column down to its profile card.
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.size.width());
    ASSERT_EQ(navigationModeForWidth(layout.size.width()), layout.mode);
    mount(layout.size);
    // A point of the page area: clear of the sidebar on the left and the bottom bar below.
    const QPointF page(layout.size.width() - 30, 300);
    for (const auto& d : destinations) {
      SCOPED_TRACE(d.button);
      ASSERT_TRUE(tapButton(QString::fromLatin1(d.button))) << probe.describe();
      EXPECT_EQ(scaffoldTitlesAt(page), QStringList{QString::fromLatin1(d.title)});
    }
    // The profiles list is the sheet of the dashboard's profile card, over the dashboard.
    ASSERT_TRUE(tapButton(u"Switch profile"_s)) << probe.describe();
    ASSERT_NE(profilesList(), nullptr);
    EXPECT_TRUE(profilesList()->inSheet);
    // The side sheet holds the right edge, the bottom sheet the bottom.
    EXPECT_EQ(scaffoldTitlesAt(QPointF(layout.size.width() - 30, layout.size.height() - 100)), QStringList{u"Profiles"_s});
    EXPECT_TRUE(showsLine(u"512MB / 1GB"_s)) << probe.describe();
    ASSERT_TRUE(probe.tap(u"Close"_s)) << probe.describe();
    EXPECT_EQ(profilesList(), nullptr);
    EXPECT_EQ(scaffoldTitlesAt(page), QStringList{u"Dashboard"_s});
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

// The destination is the account page, not the list; the list, in its sheet, shows the card
// once its update ends, and offers the add menu beside the one profile there is.
TEST_F(ProfilesDestinationTest, TheDestinationIsTheAccountPageAndTheCardsSheetHoldsTheList) {
  mount(QSizeF(1280, 800));
  ASSERT_TRUE(tapButton(u"Profiles"_s));
  EXPECT_EQ(scaffoldTitlesAt(QPointF(1250, 300)), QStringList{u"Ostrel Veltra"_s});
  EXPECT_TRUE(showsLine(u"Sign in"_s)) << probe.describe();
  EXPECT_EQ(profilesList(), nullptr) << "no profiles list behind the destination";

  ASSERT_TRUE(tapButton(u"Dashboard"_s));
  // The sheet opens while the profile updates (its busy bar runs: frames are pumped, never
  // settled), and the update ends while it is shown.
  auto& loading = container().notifier(loadingProvider(LoadingTag::profiles));
  auto& updating = container().notifier(updatingKeysProvider);
  loading.start();
  const qint64 token = updating.start(profile.updatingKey());
  const std::optional<tk::SemanticsNode> button = probe.named(u"Switch profile"_s);
  ASSERT_TRUE(button) << probe.describe();
  pointer.tap(button->rect.center());
  for (int i = 0; i < 40; ++i) tester.pump(16ms);
  ASSERT_NE(profilesList(), nullptr);
  updating.stop(profile.updatingKey(), token);
  loading.stop();
  clock.advance(2s);
  for (int i = 0; i < 60; ++i) tester.pump(16ms);
  EXPECT_TRUE(showsLine(u"512MB / 1GB"_s)) << probe.describe();
  EXPECT_TRUE(probe.shows(u"Add profile"_s)) << "a second profile has its way in" << probe.describe();
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
}

}  // namespace
}  // namespace ov::testing
