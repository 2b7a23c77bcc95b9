// The service status card, its sheet and the service manager over the service probe's state:
// the texts and colours of the checks, the issues chip, the watches the card asks for, the way
// from the card to the sheet and the manager, and the manager's stored order and switches.
#include <gtest/gtest.h>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/service_status_badge.h"
#include "app/features/dashboard/ui/service_status_card.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/service_status.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/scrolling/sliver_reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

using T = ServiceTarget;

// Feeds made-up check results into the service status provider and reads what the card, the sheet
// and the manager show for them. serviceEntry builds one result, publish replaces the whole probe
// state, and show mounts a widget at a given density and size. Texts are read from the semantics
// tree, colours from the Text widgets. Settings run both ways: setSettings writes the stored order
// and switches, and the test reads back what a move or a tap in the manager stored. Two further
// tests compare pixels, for the service pictures and the whole card.
ProbeEntry<ServiceCheck> serviceEntry(ProbePhase phase, std::optional<ServiceProbeStatus> status = std::nullopt,
                                      std::optional<qint64> delay = std::nullopt) {
  ProbeEntry<ServiceCheck> e;
  e.phase = phase;
  // Without a status the entry has a phase but no value, and a delay passed alone is dropped. The
  // card tells the two apart: failed without a value reads "Check failed", failed with a timeout
  // reads "Timeout".
  if (status) {
    ServiceCheck c;
    c.status = *status;
    c.delay = delay;
    e.value = c;
  }
  return e;
}

class ServiceStatusViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a new container, so settings and probe results do not carry over from the one
    // before.
    globalState().setContainer(std::make_unique<ProviderContainer>());
    // The empty listener keeps the provider listened to for the whole test, also while no card is
    // mounted.
    keep.push_back(container().listen(serviceStatusProvider, [](const auto&, const auto&) {}));
  }
  void TearDown() override {
    // The order counts: the widgets go first, while the container they read is still there, and
    // the container goes last.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    // The focus manager is a single shared instance, so focus left on a node of this test would
    // reach the next one.
    tk::FocusManager::instance().rootScope().requestFocus();
    // The subscriptions come from the container and would otherwise live on until the fixture is
    // destroyed, after the container is gone.
    keep.clear();
    globalState().setContainer(nullptr);
  }
  ProviderContainer& container() { return globalState().container(); }

  void show(tk::WidgetRef child, DashboardDensity density, QSizeF box, tk::Brightness brightness = tk::Brightness::light) {
    // Unmounts what an earlier call showed, so the new card starts with fresh state. The Pictures
    // test calls this once for each image.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<tk::Center>(
        tk::make<DashboardDensityScope>(density, 1.0, tk::make<tk::SizedBox>(box.width(), box.height(), std::move(child))));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // What the probe would publish.
  void publish(std::initializer_list<std::pair<T, ProbeEntry<ServiceCheck>>> entries) {
    // Starts from an empty state, so a service left out of the entries reads as not checked, even
    // if an earlier call had a result for it.
    RoutedProbeState<T, ServiceCheck> state;
    for (const auto& [t, e] : entries) state.entries.insert(t, e);
    container().notifier(serviceStatusProvider).setValue(state);
    tester.pumpAndSettle();
  }
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  // A label matches on a part of it, a value or hint just as a whole: "issue" finds a label "3
  // issues", but "120" does not find a value "120 ms". The result points into the tree passed in,
  // so the caller has to keep that tree.
  const tk::SemanticsNode* find(const tk::SemanticsNode& t, const QString& text) {
    return t.find([&](const tk::SemanticsNode& n) { return n.label.contains(text) || n.value == text || n.hint == text; });
  }
  bool shows(const QString& text) {
    const tk::SemanticsNode t = tree();
    return find(t, text) != nullptr;
  }
  void tap(const QString& text) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* n = find(t, text);
    // A failed assertion returns from this helper alone; the calling test goes on.
    ASSERT_NE(n, nullptr) << text.toStdString();
    pointer.tap(n->rect.center());
    tester.pumpAndSettle();
  }
  // The colour of the first text that reads `text`.
  std::optional<QColor> colourOf(const QString& text) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* w = dynamic_cast<const tk::Text*>(&x.widget());
      return w && w->data == text;
    });
    // No value comes back both when no Text reads exactly this and when the one found sets no
    // colour.
    if (!e) return std::nullopt;
    const auto& w = static_cast<const tk::Text&>(e->widget());
    return w.style ? w.style->color : std::nullopt;
  }
  void setSettings(const std::function<void(AppSettingProps&)>& change) {
    // The change is made on a copy of the settings, which then replaces the stored ones.
    container().notifier(appSettingProvider).update([&](AppSettingProps s) {
      change(s);
      return s;
    });
    tester.pumpAndSettle();
  }

  std::vector<ProviderSubscription> keep;
  // Declared before the pointer, which is built from it.
  tk::ViewTester tester{QSizeF(700, 700)};
  tk::PointerTester pointer{tester};
};

TEST_F(ServiceStatusViewTest, ATimeoutReadsInTheErrorColourAndCountsAsAnIssue) {
  show(tk::make<ServiceStatusCard>(2), DashboardDensity::compact, {420, 220});
  EXPECT_EQ(container().read(shownServiceCountProvider), 4) << "two rows of two";
  // Three of the four shown services get a result. YouTube has no delay and so reads "Available"
  // in place of a time; ChatGPT has no entry at all and does not count as an issue.
  publish({{T::google, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::available, 120)},
           {T::github, serviceEntry(ProbePhase::failed, ServiceProbeStatus::timeout)},
           {T::youtube, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::available)}});
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* github = t.findByLabel(QStringLiteral("GitHub"));
  ASSERT_NE(github, nullptr);
  EXPECT_EQ(github->value, QStringLiteral("Timeout"));
  EXPECT_EQ(github->liveRegion, tk::SemanticsLiveRegion::polite) << "a cell tells its changes as they come";
  EXPECT_EQ(t.findByLabel(QStringLiteral("Google"))->value, QStringLiteral("120 ms"));
  EXPECT_EQ(t.findByLabel(QStringLiteral("YouTube"))->value, QStringLiteral("Available"));
  EXPECT_EQ(t.findByLabel(QStringLiteral("ChatGPT"))->value, QStringLiteral("Not checked"));
  EXPECT_TRUE(shows(QStringLiteral("1 issue")));
  const tavik::ColorScheme scheme = tavik::ThemeData::create({})->colorScheme;
  EXPECT_EQ(colourOf(QStringLiteral("Timeout")), scheme.error);
  EXPECT_EQ(colourOf(QStringLiteral("120 ms")), scheme.onSurfaceVariant);

  // Three kinds of issue: a failed check without a value, a timeout, and a check that went through
  // but found the service blocked. The last shows that a fresh phase alone does not make a service
  // available.
  publish({{T::google, serviceEntry(ProbePhase::failed)},
           {T::github, serviceEntry(ProbePhase::failed, ServiceProbeStatus::timeout)},
           {T::youtube, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::blocked)}});
  EXPECT_TRUE(shows(QStringLiteral("3 issues")));
  EXPECT_EQ(tree().findByLabel(QStringLiteral("Google"))->value, QStringLiteral("Check failed"));
}

TEST_F(ServiceStatusViewTest, AllAvailableAndCheckingStates) {
  show(tk::make<ServiceStatusCard>(2), DashboardDensity::standard, {420, 240});
  // ChatGPT is being checked again but still has its last value, available, so the chip can count
  // all four.
  publish({{T::google, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::available, 80)},
           {T::github, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::available, 90)},
           {T::youtube, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::available, 100)},
           {T::chatgpt, serviceEntry(ProbePhase::probing, ServiceProbeStatus::available, 110)}});
  EXPECT_TRUE(shows(QStringLiteral("All available")));
  EXPECT_FALSE(shows(QStringLiteral("Check all"))) << "a running check replaces the button by the indicator";
  // This drops the other three results, so one service is available and three are unchecked.
  publish({{T::google, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::available, 80)}});
  EXPECT_FALSE(shows(QStringLiteral("All available"))) << "services not checked yet and none failed: no chip";
  // Matches a part of the label, so it rules out "1 issue" as well as "3 issues".
  EXPECT_FALSE(shows(QStringLiteral("issue")));
  EXPECT_TRUE(shows(QStringLiteral("Check all")));
}

// On mobile the whole card opens the sheet; the sheet lists every enabled service and opens the
// manager, where the last enabled service is locked and a move stores the whole order.
TEST_F(ServiceStatusViewTest, FromTheCardToTheSheetAndTheManager) {
  // Two known ids with an unknown one between them; services not named here follow after them in
  // the manager.
  setSettings([](AppSettingProps& s) {
    s.serviceOrder = {QStringLiteral("claude"), QStringLiteral("no-such-service"), QStringLiteral("github")};
  });
  show(tk::make<ServiceStatusCard>(2), DashboardDensity::mobile, {380, 160});
  // Mobile has one row of two, against two rows in the compact card.
  EXPECT_EQ(container().read(shownServiceCountProvider), 2);
  EXPECT_TRUE(shows(QStringLiteral("Claude"))) << "the stored order, the unknown id skipped";
  EXPECT_TRUE(shows(QStringLiteral("GitHub")));
  EXPECT_FALSE(shows(QStringLiteral("Google")));
  tap(QStringLiteral("Service status"));
  EXPECT_TRUE(shows(QStringLiteral("Manage services")));
  EXPECT_TRUE(shows(QStringLiteral("Google"))) << "the sheet lists the services the card does not show";
  tap(QStringLiteral("Manage services"));
  EXPECT_TRUE(shows(QStringLiteral("Shown on the dashboard")));

  auto* list = tester.findState<tk::SliverReorderableListState>();
  ASSERT_NE(list, nullptr);
  // Claude moves from place 0 to place 2: claude, github, google, youtube becomes github, google,
  // claude, youtube.
  list->reorder(0, 2);
  tester.pumpAndSettle();
  const QList<QString> order = container().read(appSettingProvider).serviceOrder;
  // The settings held three ids, one of them unknown. After the move each known service has a
  // place and the unknown id is gone, or the size would not match.
  ASSERT_EQ(order.size(), allServiceTargets().size()) << "the whole order is stored";
  EXPECT_EQ(order.mid(0, 4), (QList<QString>{QStringLiteral("github"), QStringLiteral("google"), QStringLiteral("claude"),
                                             QStringLiteral("youtube")}));

  // Leaves Google as the one enabled service, which the manager must not let the user switch off.
  QList<QString> allButOne;
  for (ServiceTarget s : allServiceTargets())
    if (s != T::google) allButOne.append(serviceTargetId(s));
  setSettings([&](AppSettingProps& s) { s.disabledServices = allButOne; });
  // Read after the settings change has settled, so the tap goes to where the row is now.
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* google = t.find([](const tk::SemanticsNode& n) { return n.label.contains(QStringLiteral("Google")); });
  ASSERT_NE(google, nullptr);
  pointer.tap(google->rect.center());
  tester.pumpAndSettle();
  EXPECT_FALSE(container().read(appSettingProvider).disabledServices.contains(QStringLiteral("google")))
      << "the last enabled service takes no tap";
  // The list derived from the settings agrees: Google is still enabled, and nothing else was
  // switched on by the tap.
  EXPECT_EQ(container().read(enabledServiceTargetsProvider), QList<T>{T::google});
}

// Each service's asset draws, in the colour asked for, and no two services share a picture.
TEST(ServicePictures, EveryServiceDrawsAPictureOfItsOwnInTheIconColour) {
  const QColor ink(40, 90, 160);
  QList<QImage> drawn;
  for (ServiceTarget target : allServiceTargets()) {
    SCOPED_TRACE(serviceTargetId(target).toStdString());
    const QImage picture = servicePicture(target, 24, ink);
    // The pixel loops below read 24 by 24 points, so another size ends the test here.
    ASSERT_EQ(picture.size(), QSize(24, 24));
    int covered = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const QColor c = picture.pixelColor(x, y);
        // Skips the soft edges and the empty ground, as rounding at partial alpha can shift a
        // colour away from the ink.
        if (c.alpha() < 250) continue;
        ++covered;
        // QColor::rgb reports full alpha, so a pixel at alpha 250 can still equal the ink.
        EXPECT_EQ(c.rgb(), ink.rgb()) << "one colour: the current one";
      }
    // More than 24 of the 576 pixels must be nearly opaque, which an empty picture fails.
    EXPECT_GT(covered, 24) << "the picture draws";
    // drawn grows by one in each round, so index i names the same service in both lists.
    for (qsizetype i = 0; i < drawn.size(); ++i)
      EXPECT_NE(drawn[i], picture) << "the same picture as " << serviceTargetId(allServiceTargets()[i]).toStdString();
    drawn.append(picture);
  }
}

TEST_F(ServiceStatusViewTest, Pictures) {
  const std::pair<DashboardDensity, const char*> densities[] = {
      {DashboardDensity::mobile, "mobile"}, {DashboardDensity::compact, "compact"}, {DashboardDensity::standard, "standard"}};
  // Two tones by three densities give six references, with names such as
  // service_status_card_mobile_light.
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    for (auto [density, name] : densities) {
      show(tk::make<ServiceStatusCard>(2), density, density == DashboardDensity::mobile ? QSizeF(380, 150) : QSizeF(420, 230),
           brightness);
      // A time, a timeout, an unsupported region and a failed check, one for each service. They
      // are published after each show, which has mounted a new card.
      publish({{T::google, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::available, 120)},
               {T::github, serviceEntry(ProbePhase::failed, ServiceProbeStatus::timeout)},
               {T::youtube, serviceEntry(ProbePhase::fresh, ServiceProbeStatus::unsupportedRegion)},
               {T::chatgpt, serviceEntry(ProbePhase::failed)}});
      // The joined name is a temporary that lives until this call returns, so its c_str stays
      // valid for the comparison.
      tavik::expectMatchesReference(tester.render(), (std::string("service_status_card_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
