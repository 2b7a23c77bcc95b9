// The profiles destination of the home page: the page kept while another is shown, and shown
// again, with the busy bar and a card's update ending while it is out of sight.

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/home/ui/home_page.h"
#include "app/features/home/ui/home_page_view.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/navigation_fixture.h"
#include "toolkit/rendering/semantics.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

class ProfilesDestinationTest : public NavigationFixture {
 protected:
  ProfilesDestinationTest() : NavigationFixture(shellNavigationPages()) {}
  void mount() {
    setViewSize(QSizeF(1000, 600));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->onGenerateRoute = [](const QString&) -> tk::RouteRef {
      return std::make_shared<HomeRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<HomePage>(); });
    };
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  void show(PageLabel label) {
    _HomeShell::_handleToPage(label);
    tester.pumpAndSettle();
  }
};

TEST_F(ProfilesDestinationTest, ShownAgainAfterItsUpdateEndedOutOfSight) {
  Profile p = Profile::normal(QStringLiteral("Sub"), QStringLiteral("http://127.0.0.1/s"));
  p.type = ProfileType::url;
  p.subscriptionInfo = SubscriptionInfo{0, 536870912, 1073741824, 0};
  container().notifier(profilesProvider).setValue(QList<Profile>{p});
  mount();
  auto& loading = container().notifier(loadingProvider(LoadingTag::profiles));
  auto& updating = container().notifier(updatingKeysProvider);
  loading.start();
  const qint64 token = updating.start(p.updatingKey());
  show(PageLabel::profiles);
  for (int i = 0; i < 10; ++i) tester.pump(16ms);
  updating.stop(p.updatingKey(), token);
  for (int i = 0; i < 5; ++i) tester.pump(16ms);
  show(PageLabel::dashboard);
  loading.stop();
  clock.advance(2s);
  for (int i = 0; i < 30; ++i) tester.pump(16ms);
  show(PageLabel::profiles);
  for (int i = 0; i < 60; ++i) tester.pump(16ms);
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  EXPECT_TRUE(tree.find([](const tk::SemanticsNode& n) { return n.label.contains(QStringLiteral("512MB / 1GB")); }));
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
}

}  // namespace
}  // namespace ov::testing
