// The application frame: the root's glass and text scale from the theme settings, the periodic
// update after the attach, and what each network change leads to.
#include "app/features/app_shell/ui/app_shell.h"

#include "app/common/function.h"
#include "app/common/print.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/home/ui/home_page.h"
#include "app/features/home/ui/home_page_view.h"
#include "app/manager/window_manager.h"
#include "app/providers/theme/theme_state.h"
#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/strings/emoji_font.h"
#include "app/providers/route_tracker.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/navigation_fixture.h"

#include <QFontDatabase>
#include <QWindow>

#include <limits>

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// The program's window content over the theme settings: the root's glass follows the setting's
// glass mode, and the chrome the kit puts on glass (the bar's buttons, the dock) is glass
// exactly while it is on.
class ApplicationGlassTest : public NavigationFixture {
 protected:
  ApplicationGlassTest() : NavigationFixture(shellNavigationPages()) {}
  void mount(double width) {
    setViewSize(QSizeF(width, 600));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(tk::make<Application>(),
                                                     [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  void setMode(LiquidGlassMode mode) {
    container().notifier(themeSettingProvider).update([mode](ThemeProps p) {
      p.liquidGlass = mode;
      return p;
    });
    tester.pumpAndSettle();
  }
  const tavik::LiquidGlassScope* scope() {
    tk::Element* e = tester.findWidget<tavik::LiquidGlassScope>();
    return e ? &static_cast<const tavik::LiquidGlassScope&>(e->widget()) : nullptr;
  }
  size_t panes() { return tester.findAll([](tk::Element& e) { return dynamic_cast<tavik::RenderLiquidGlass*>(e.renderObject()) != nullptr; }).size(); }
  bool hostEnabled() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<tavik::RenderLiquidGlassHost*>(x.renderObject()) != nullptr; });
    return e && static_cast<tavik::RenderLiquidGlassHost*>(e->renderObject())->enabled();
  }
};

TEST_F(ApplicationGlassTest, TheRootsGlassFollowsTheSettingAndTheChromeGoesOnGlass) {
  struct Step {
    LiquidGlassMode mode;
    bool on;
    tavik::LiquidGlassQuality quality;
  } steps[] = {
      {LiquidGlassMode::none, false, tavik::LiquidGlassQuality::standard},
      {LiquidGlassMode::standard, true, tavik::LiquidGlassQuality::standard},
      {LiquidGlassMode::ultra, true, tavik::LiquidGlassQuality::ultra},
      {LiquidGlassMode::none, false, tavik::LiquidGlassQuality::standard},
      {LiquidGlassMode::ultra, true, tavik::LiquidGlassQuality::ultra},
      {LiquidGlassMode::standard, true, tavik::LiquidGlassQuality::standard},
  };
  // In the mobile layout the dock and the bar's button; wider, the bar's button alone.
  for (const double width : {400.0, 1000.0}) {
    SCOPED_TRACE(width);
    mount(width);
    ASSERT_EQ(container().read(themeSettingProvider).liquidGlass, LiquidGlassMode::none);  // the default
    for (const Step& step : steps) {
      SCOPED_TRACE(int(step.mode));
      setMode(step.mode);
      ASSERT_NE(scope(), nullptr);
      EXPECT_EQ(scope()->enabled, step.on);
      EXPECT_EQ(scope()->quality, step.quality);
      EXPECT_EQ(hostEnabled(), step.on);
      if (!step.on) {
        EXPECT_EQ(panes(), 0u);
        continue;
      }
      // The bar's button is a pane; in the mobile layout the dock's surface is one more.
      EXPECT_GE(panes(), width <= 600 ? 2u : 1u);
      if (width <= 600) {
        tk::Element* dock = tester.findWidget<tavik::NavigationDock>();
        ASSERT_NE(dock, nullptr);
        EXPECT_TRUE(tester.find([&](tk::Element& e) {
          if (!dynamic_cast<tavik::RenderLiquidGlass*>(e.renderObject())) return false;
          for (tk::Element* up = e.parent(); up; up = up->parent())
            if (up == dock) return true;
          return false;
        }));
      }
    }
    setMode(LiquidGlassMode::none);
  }
}

// The frame with services that record what it runs.
class ApplicationTest : public NavigationFixture {
 protected:
  ApplicationTest() : NavigationFixture(shellNavigationPages()) {}
  void mount() {
    setViewSize(QSizeF(800, 600));
    tester.pumpWidget(root());
    tester.pumpAndSettle();
  }
  tk::WidgetRef root() {
    ApplicationServices services;
    services.attach = [this]() -> QCoro::Task<void> {
      calls.append(QStringLiteral("attach"));
      attachedAt = clock.monotonicMicros();
      co_return;
    };
    services.autoUpdate = [this]() -> QCoro::Task<void> {
      calls.append(QStringLiteral("autoUpdate"));
      runs.append(clock.monotonicMicros());
      if (failRun) throw std::runtime_error("update broke");
      co_return;
    };
    services.updateLocalIp = [this]() -> QCoro::Task<void> {
      calls.append(QStringLiteral("updateLocalIp"));
      co_return;
    };
    services.reportNetworkChange = [this]() -> QCoro::Task<void> {
      calls.append(QStringLiteral("reportNetworkChange"));
      co_return;
    };
    services.exitWithoutFrame = [this] { calls.append(QStringLiteral("exit")); };
    return tk::make<AppLocalizationsRoot>(buildApplication(services), [] { return QList<Locale>{Locale{"en", {}, {}}}; });
  }
  ApplicationState* frame() { return tester.findState<ApplicationState>(); }
  qint64 epoch() { return container().read(routeTrackerProvider).hostEpoch; }
  double textScale() {
    tk::Element* home = tester.findWidget<HomePage>();
    return home ? tk::MediaQuery::textScalerOf(*home).factor : -1;
  }

  qint64 attachedAt = -1;
  QList<qint64> runs;
  bool failRun = false;
};

TEST_F(ApplicationTest, TheTextScaleIsClampedToItsLimits) {
  struct Case {
    bool enable;
    double user, platform, effective;
  } cases[] = {{true, 2.0, 1.0, 1.4}, {true, 0.5, 1.0, 0.8}, {true, 1.2, 0.5, 1.2}, {false, 2.0, 0.5, 0.8}, {false, 1.0, 3.0, 1.4},
               {false, 1.0, 1.1, 1.1},
               // Damaged stored scales: not a number applies 1.0, the others their bound.
               {true, std::numeric_limits<double>::quiet_NaN(), 1.3, 1.0}, {true, 0.0, 1.0, 0.8}, {true, 9.0, 1.0, 1.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " " + std::to_string(c.platform) + (c.enable ? " on" : " off"));
    container().notifier(themeSettingProvider).update([&](ThemeProps p) {
      p.textScale.enable = c.enable;
      p.textScale.scale = c.user;
      return p;
    });
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(c.platform);
    tester.setMediaData(media);
    mount();
    EXPECT_DOUBLE_EQ(textScale(), c.effective);
  }
}

TEST_F(ApplicationTest, TheThemeTakesTheStoredFontFamilyOnlyWhileItIsInstalled) {
  const QString installed = QFontDatabase::families().value(0);
  ASSERT_FALSE(installed.isEmpty());
  struct Case {
    std::optional<QString> stored, applied;
  } cases[] = {{std::nullopt, std::nullopt}, {installed, installed}, {QStringLiteral("Gone Sans"), std::nullopt}, {std::nullopt, std::nullopt}};
  mount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(QStringLiteral("none")).toStdString());
    // Only the family changes: the colour schemes stay as they were.
    container().notifier(themeSettingProvider).update([&](ThemeProps p) {
      p.fontFamily = c.stored;
      return p;
    });
    tester.pumpAndSettle();
    tk::Element* home = tester.findWidget<HomePage>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(tavik::Theme::of(*home)->fontFamily, c.applied);
  }
}

TEST_F(ApplicationTest, TheAutoUpdateFirstRuns1200SecondsAfterTheAttachAndThenAfterEachRun) {
  mount();
  EXPECT_EQ(count("attach"), 1);
  ASSERT_GE(attachedAt, 0);
  EXPECT_TRUE(frame()->autoUpdateArmed());
  clock.advance(1199s);
  EXPECT_EQ(count("autoUpdate"), 0);
  clock.advance(1s);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0] - attachedAt, 1200'000'000);
  clock.advance(1200s);
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[1] - runs[0], 1200'000'000);
  // A run that fails is not followed by another.
  failRun = true;
  clock.advance(1200s);
  EXPECT_EQ(runs.size(), 3);
  EXPECT_FALSE(frame()->autoUpdateArmed());
  clock.advance(3600s);
  EXPECT_EQ(runs.size(), 3);
  EXPECT_EQ(count("attach"), 1);
}

TEST_F(ApplicationTest, TheDisposedFrameArmsNoMoreUpdates) {
  mount();
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  clock.advance(2400s);
  EXPECT_EQ(count("autoUpdate"), 0);
}

// Connectivity is reported on changes only: the address is read once at start all the same.
TEST_F(ApplicationTest, TheLocalAddressIsReadOnceAtStart) {
  mount();
  EXPECT_EQ(count("updateLocalIp"), 1);
  EXPECT_EQ(count("reportNetworkChange"), 0) << "a start is not a network change";
}

TEST_F(ApplicationTest, ANetworkChangeWithTheVpnStateUnchangedBumpsTheEpochAndReportsOnceAfter200ms) {
  mount();
  const qint64 start = epoch();
  const int readsAtStart = count("updateLocalIp");
  // The first event with the VPN on is a change of the VPN state alone.
  frame()->_handleConnectivityChanged({.wifi = true, .vpn = true});
  EXPECT_EQ(epoch(), start);
  clock.advance(1s);
  EXPECT_EQ(count("reportNetworkChange"), 0);
  EXPECT_EQ(count("updateLocalIp"), readsAtStart + 1);
  // The next with the VPN still on is a network change.
  frame()->_handleConnectivityChanged({.wifi = false, .vpn = true});
  EXPECT_EQ(epoch(), start + 1);
  clock.advance(199ms);
  EXPECT_EQ(count("reportNetworkChange"), 0);
  clock.advance(1ms);
  EXPECT_EQ(count("reportNetworkChange"), 1);
  // A burst: an epoch per event, one report 200 ms after the last.
  frame()->_handleConnectivityChanged({.wifi = false, .vpn = false});  // the VPN went off: no report
  for (int i = 0; i < 5; ++i) {
    frame()->_handleConnectivityChanged({.wifi = i % 2 == 0, .vpn = false});
    clock.advance(30ms);
  }
  EXPECT_EQ(epoch(), start + 6);
  clock.advance(169ms);  // 199 ms after the last
  EXPECT_EQ(count("reportNetworkChange"), 1);
  clock.advance(1ms);
  EXPECT_EQ(count("reportNetworkChange"), 2);
  EXPECT_EQ(count("updateLocalIp"), readsAtStart + 8);
}

TEST_F(ApplicationTest, TheFirstEventWithTheVpnOffIsReported) {
  mount();
  const qint64 start = epoch();
  frame()->_handleConnectivityChanged({.wifi = true, .vpn = false});
  EXPECT_EQ(epoch(), start + 1);
  clock.advance(200ms);
  EXPECT_EQ(count("reportNetworkChange"), 1);
}

TEST_F(ApplicationTest, TheOneRouteIsTheHomeRoute) {
  mount();
  EXPECT_NE(tester.findWidget<HomePage>(), nullptr);
  EXPECT_NE(tester.findWidget<_HomePageView>(), nullptr);
  EXPECT_EQ(count("exit"), 0);
}

// The frame put up and replaced before anything was drawn: the first frame finds no app frame,
// so the process ends with 0, and neither the attach nor the updates run.
TEST_F(ApplicationTest, NoAppFrameAtTheFirstFrameEndsTheProcess) {
  setViewSize(QSizeF(800, 600));
  tester.view().setRootWidget(root());
  tester.view().setRootWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  tester.pumpAndSettle();
  EXPECT_EQ(count("exit"), 1);
  clock.advance(2400s);
  EXPECT_EQ(count("attach"), 0);
  EXPECT_EQ(count("autoUpdate"), 0);
}

// The root carries the app's title to the window, draws emoji in their own family and places
// banners below the title bar.
TEST_F(ApplicationTest, TheRootCarriesTheTitleTheEmojiFontAndTheBannerOffset) {
  QStringList titles;
  ports->setWindowTitle = [&titles](const QString& title) { titles.append(title); };
  mount();
  tk::Element* root = tester.findWidget<tavik::TavikApp>();
  ASSERT_NE(root, nullptr);
  const auto& app = static_cast<const tavik::TavikApp&>(root->widget());
  EXPECT_EQ(app.title, QStringLiteral("Ostrel Veltra"));
  EXPECT_EQ(titles, QStringList{QStringLiteral("Ostrel Veltra")});

  tk::Element* emoji = tester.findWidget<tavik::EmojiFont>();
  ASSERT_NE(emoji, nullptr);
  const auto& font = static_cast<const tavik::EmojiFont&>(emoji->widget());
  EXPECT_EQ(font.fontFamily, QStringLiteral("Twemoji"));
  ASSERT_NE(font.pattern, nullptr);
  EXPECT_EQ(font.pattern->match(QStringLiteral("ok \U0001F44D\U0001F3FD")).captured(), QStringLiteral("\U0001F44D\U0001F3FD"));
  EXPECT_FALSE(font.pattern->match(QStringLiteral("plain text")).hasMatch());

  tk::Element* banners = tester.findWidget<tavik::BannerHost>();
  ASSERT_NE(banners, nullptr);
  const double offset = container().read(overlayTopOffsetProvider);
  EXPECT_GT(offset, 0);
  EXPECT_EQ(static_cast<const tavik::BannerHost&>(banners->widget()).topOffset, offset);

  // Rebuilds of the root keep the title and the pattern object (a new one would redraw every
  // text) and do not set the window's title again.
  const auto pattern = font.pattern;
  container().notifier(themeSettingProvider).update([](ThemeProps p) {
    p.liquidGlass = LiquidGlassMode::standard;
    return p;
  });
  tester.pumpAndSettle();
  emoji = tester.findWidget<tavik::EmojiFont>();
  ASSERT_NE(emoji, nullptr);
  EXPECT_EQ(static_cast<const tavik::EmojiFont&>(emoji->widget()).pattern, pattern);
  EXPECT_EQ(titles.size(), 1);
}

// The window's title goes to the top-level window the desktop lists, whether it was set before
// the window was given or after, and never to a window that is gone.
TEST(AppWindowTitleTest, TheTitleGoesToTheTopLevelWindow) {
  AppWindow& window = appWindow();
  QWindow top;
  QWindow embedded(&top);
  window.setTitle(QStringLiteral("Ostrel Veltra"));
  window.setWindow(&embedded);
  EXPECT_EQ(top.title(), QStringLiteral("Ostrel Veltra"));
  EXPECT_TRUE(embedded.title().isEmpty());
  window.setTitle(QStringLiteral("Second"));
  EXPECT_EQ(top.title(), QStringLiteral("Second"));
  window.setWindow(nullptr);
  window.setTitle(QStringLiteral("Third"));
  EXPECT_EQ(top.title(), QStringLiteral("Second"));
  {
    QWindow gone;
    window.setWindow(&gone);
    EXPECT_EQ(gone.title(), QStringLiteral("Third"));
  }
  window.setTitle(QStringLiteral("Fourth"));  // the window it had is deleted: nothing to set
  EXPECT_EQ(window.title(), QStringLiteral("Fourth"));
  window.setWindow(nullptr);
}

}  // namespace
}  // namespace ov::testing
