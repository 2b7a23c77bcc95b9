// The dashboard page against a fake core on the fake clock: narrow or wide by the room and the
// text scale, the wide grids' rows, the way into Requests in every layout, edit mode and its way
// out, and the narrow column's cards that stop polling while scrolled out of view.
#include "app/features/dashboard/ui/dashboard_view.h"

#include <QPainter>

#include "app/features/connection/ui/requests_view.h"
#include "app/features/dashboard/ui/connections_table_card.h"
#include "app/features/dashboard/ui/current_outbound_card.h"
#include "app/features/dashboard/ui/dashboard_view_narrow.h"
#include "app/features/dashboard/ui/live_status_button.h"
#include "app/features/dashboard/ui/memory_card.h"
#include "app/features/dashboard/ui/network_speed_card.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "tests/app/features/dashboard_ui/memory_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/clipped_text.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/app_lifecycle.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

class DashboardViewTest : public MemoryViewFixture {
 protected:
  void store(QList<DashboardWidget> widgets) {
    globalState().container().notifier(appSettingProvider).update([&](AppSettingProps p) {
      p.dashboardWidgets = widgets;
      return p;
    });
  }
  // The page filling a view of `size`, as the home shell sizes it, at the text scale `scale`
  // that the theme page sets.
  void showPage(QSizeF size, double scale = 1, tk::Brightness brightness = tk::Brightness::light) {
    setViewSize(size);
    globalState().container().notifier(viewSizeProvider).setValue(size);
    textScale = scale;
    showPolled(tk::make<DashboardView>(), DashboardDensity::mobile, size, brightness);
  }
  void setViewSize(QSizeF size) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
  }
  void resize(QSizeF size) {
    setViewSize(size);
    globalState().container().notifier(viewSizeProvider).setValue(size);
    tester.pumpAndSettle();
  }
  _DashboardViewState* page() { return tester.findState<_DashboardViewState>(); }
  template <class W>
  std::vector<QRectF> rectsOf() {
    std::vector<QRectF> rects;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(W); })) {
      auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
      if (box && box->hasSize()) rects.push_back(box->getTransformTo(nullptr).mapRect(QRectF(QPointF(), box->size())));
    }
    return rects;
  }
  // The page's picture with the memory card covered: the app's figure is this test program's own
  // resident memory, different on every run.
  QImage pageRendered() {
    QImage picture = tester.render();
    QPainter painter(&picture);
    for (const QRectF& r : rectsOf<MemoryCard>()) painter.fillRect(r, Qt::gray);
    return picture;
  }
  // Every card of this platform stored, and the address the intranet card shows.
  void storeEveryCard() {
    QList<DashboardWidget> all;
    for (const auto& e : EnumTraits<DashboardWidget>::entries) all.append(e.value);
    store(all);
    globalState().container().notifier(localIpProvider).setValue(QStringLiteral("192.168.1.20"));
  }
  int count(const std::type_info& type) {
    return int(tester.findAll([&](tk::Element& x) { return typeid(x.widget()) == type; }).size());
  }
};

// Narrow by the room less the side navigation, divided by the text scale: the pencil and the
// column of stored cards; wide: the fixed grid, whatever is stored, and no pencil.
TEST_F(DashboardViewTest, NarrowOrWideByTheRoomAndTheTextScale) {
  store({DashboardWidget::currentOutbound, DashboardWidget::networkSpeed});
  struct Case {
    QSizeF size;
    double scale;
    bool narrow;
  };
  const Case cases[] = {{{600, 700}, 1, true}, {{900, 700}, 1.5, true}, {{900, 700}, 1, false}, {{1280, 880}, 1, false}};
  for (const Case& c : cases) {
    showPage(c.size, c.scale);
    EXPECT_EQ(shows("Edit dashboard"), c.narrow) << c.size.width() << " @" << c.scale;
    EXPECT_TRUE(shows("Dashboard"));
    // The narrow column holds the stored two-way speed card; the grid the one-way cards.
    EXPECT_EQ(count(typeid(NetworkSpeedCard)), c.narrow ? 1 : 0) << c.size.width();
    EXPECT_EQ(count(typeid(SpeedCard)), c.narrow ? 0 : 2) << c.size.width();
  }
}

// Four columns: the outbound card and both speed cards share the first row; two columns: the
// speed cards stand under the outbound card, side by side. The grid is centred.
TEST_F(DashboardViewTest, TheWideGridsRows) {
  for (auto [width, columns] : {std::pair{1280.0, 4}, std::pair{800.0, 2}}) {
    showPage(QSizeF(width, 880));
    const auto outbound = rectsOf<CurrentOutboundCard>();
    const auto speeds = rectsOf<SpeedCard>();
    ASSERT_EQ(outbound.size(), 1u) << width;
    ASSERT_EQ(speeds.size(), 2u) << width;
    EXPECT_DOUBLE_EQ(speeds[0].top(), speeds[1].top()) << width;
    if (columns == 4) {
      EXPECT_DOUBLE_EQ(speeds[0].top(), outbound[0].top());
      EXPECT_NEAR(outbound[0].width(), speeds[0].width() * 2 + (speeds[1].left() - speeds[0].right()), 0.5) << "two columns wide";
    } else {
      EXPECT_GT(speeds[0].top(), outbound[0].bottom());
      EXPECT_NEAR(speeds[0].left(), outbound[0].left(), 0.5);
      EXPECT_NEAR(speeds[1].right(), outbound[0].right(), 0.5);
    }
    const double left = outbound[0].left(), right = width - (columns == 4 ? speeds[1].right() : outbound[0].right());
    EXPECT_NEAR(left + 8, right, 0.5) << "centred: the end padding is 8 more than the start";
  }
}

// Every layout has its way into Requests on the active connections: the connections table card's
// "Requests" button where the four-column grid has room for that card, the stats card's "Live
// connections" elsewhere; each a button a screen reader finds by its name, in every density.
TEST_F(DashboardViewTest, EveryLayoutAndDensityOpensRequests) {
  store({DashboardWidget::currentOutbound, DashboardWidget::connectionStats});
  struct Case {
    const char* name;
    QSizeF size;
    DashboardDensity density;
    bool table;
  };
  const Case cases[] = {
      {"narrow", {600, 900}, DashboardDensity::mobile, false},
      {"two columns, standard", {800, 1300}, DashboardDensity::standard, false},
      {"two columns, compact", {800, 700}, DashboardDensity::compact, false},
      {"four columns too low for the table, compact", {1280, 640}, DashboardDensity::compact, false},
      {"four columns with the table, compact", {1280, 800}, DashboardDensity::compact, true},
      {"four columns with the table, compact by the width", {1000, 900}, DashboardDensity::compact, true},
      {"four columns with the table, standard", {1280, 880}, DashboardDensity::standard, true},
      {"four columns with the table, standard at 1920 x 1080", {1920, 1080}, DashboardDensity::standard, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showPage(c.size);
    const auto scopes = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(DashboardDensityScope); });
    ASSERT_FALSE(scopes.empty());
    EXPECT_EQ(static_cast<const DashboardDensityScope&>(scopes.back()->widget()).density, c.density) << "the page's own scope";
    ASSERT_EQ(count(typeid(ConnectionsTableCard)), c.table ? 1 : 0);
    // The stats card is the grid's last row: scrolled to where the page lets it.
    tk::ScrollPosition& position = tester.findState<tk::ScrollableState>()->position();
    position.jumpTo(position.maxScrollExtent());
    tester.pumpAndSettle();
    const QString way = c.table ? QStringLiteral("Requests") : QStringLiteral("Live connections");
    const std::optional<tk::SemanticsNode> button = nodeShowing(way);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isButton);
    EXPECT_TRUE(button->hasTap());
    EXPECT_TRUE(QRectF(QPointF(), c.size).contains(button->rect)) << "on screen";
    ASSERT_EQ(tester.findState<_RequestsViewState>(), nullptr);
    tapShowing(way);
    auto* requests = tester.findState<_RequestsViewState>();
    ASSERT_NE(requests, nullptr) << "Requests opened";
    EXPECT_EQ(requests->segment(), RequestsSegment::connections);
    EXPECT_EQ(requests->connectionFilter().status(), ConnectionStatus::active);
  }
}

// The pencil enters edit mode: the title changes, the live status button goes and "Done" comes;
// "Done" leaves it. Cards keep their state across it (their keys move them).
TEST_F(DashboardViewTest, EditModeFromThePencilToDone) {
  store({DashboardWidget::currentOutbound, DashboardWidget::memoryInfo});
  showPage(QSizeF(600, 700));
  ASSERT_NE(tester.findWidget<LiveStatusButton>(), nullptr);
  tk::Element* before = tester.findWidget<MemoryCard>();
  ASSERT_NE(before, nullptr);
  const tk::StateBase* state = before->stateBase();
  tapShowing("Edit dashboard");
  EXPECT_TRUE(page()->editing());
  EXPECT_TRUE(shows("Edit dashboard"));
  EXPECT_TRUE(shows("Done"));
  EXPECT_EQ(tester.findWidget<LiveStatusButton>(), nullptr);
  tapShowing("Done");
  EXPECT_FALSE(page()->editing());
  EXPECT_TRUE(shows("Dashboard"));
  EXPECT_FALSE(shows("Done"));
  ASSERT_NE(tester.findWidget<MemoryCard>(), nullptr);
  EXPECT_EQ(tester.findWidget<MemoryCard>()->stateBase(), state) << "the same card state";
}

// A window made wide while editing leaves edit mode; narrow again, the normal column shows.
TEST_F(DashboardViewTest, AWidenedPageLeavesEditMode) {
  showPage(QSizeF(600, 700));
  tapShowing("Edit dashboard");
  ASSERT_TRUE(page()->editing());
  resize(QSizeF(1280, 880));
  EXPECT_FALSE(page()->editing());
  EXPECT_FALSE(shows("Done"));
  resize(QSizeF(600, 700));
  EXPECT_FALSE(page()->editing());
  EXPECT_TRUE(shows("Edit dashboard"));
  EXPECT_FALSE(shows("Done"));
}

// A stored VPN card (another platform's) is never shown, and stays stored.
TEST_F(DashboardViewTest, AStoredVpnCardIsNeverShown) {
  store({DashboardWidget::vpnButton, DashboardWidget::currentOutbound});
  showPage(QSizeF(600, 700));
  EXPECT_FALSE(shows("VPN"));
  EXPECT_EQ(count(typeid(CurrentOutboundCard)), 1);
  EXPECT_EQ(globalState().container().read(appSettingProvider).dashboardWidgets,
            (QList<DashboardWidget>{DashboardWidget::vpnButton, DashboardWidget::currentOutbound}));
}

// The memory card below the fold makes no core call however long it waits; scrolled into view it
// polls every two seconds; scrolled out again it stops. One pixel row on screen counts.
TEST_F(DashboardViewTest, ACardScrolledOutOfViewMakesNoCoreCall) {
  store({DashboardWidget::currentOutbound, DashboardWidget::networkSpeed, DashboardWidget::outboundMode,
         DashboardWidget::networkTakeover, DashboardWidget::serviceStatus, DashboardWidget::intranetIp, DashboardWidget::memoryInfo});
  connect();
  showPage(QSizeF(600, 500));
  const auto memory = rectsOf<MemoryCard>();
  ASSERT_EQ(memory.size(), 1u);
  ASSERT_GT(memory[0].top(), 500) << "the fixture needs the card below the fold";
  // Every card starts on screen until its first check, after the first frame.
  EXPECT_LE(core->memoryCalls, 1);
  const int first = core->memoryCalls;
  advance(5000ms);
  EXPECT_EQ(core->memoryCalls, first);

  tk::ScrollPosition& position = tester.findState<tk::ScrollableState>()->position();
  // One pixel row of the card inside the viewport.
  position.jumpTo(position.pixels() + memory[0].top() - 500 + 1);
  tester.pumpAndSettle();
  advance(0ms);
  EXPECT_EQ(core->memoryCalls, first + 1) << "read at once when it comes into view";
  advance(2000ms);
  EXPECT_EQ(core->memoryCalls, first + 2);

  position.jumpTo(0);
  tester.pumpAndSettle();
  const int calls = core->memoryCalls;
  advance(5000ms);
  EXPECT_EQ(core->memoryCalls, calls);
}

// A window hidden (to the tray, or minimized) makes no core call (the fake counts every call but
// "core.gc") however long it stays hidden; shown again, the cards read at once. Narrow and wide.
TEST_F(DashboardViewTest, AHiddenWindowMakesNoCoreCall) {
  store({DashboardWidget::currentOutbound, DashboardWidget::memoryInfo, DashboardWidget::connectionStats});
  connect();
  struct Resumed {
    ~Resumed() { tk::setAppLifecycleState(tk::AppLifecycleState::resumed); }
  } resumed;
  for (const QSizeF size : {QSizeF(600, 900), QSizeF(1280, 880)}) {
    showPage(size);
    advance(0ms);
    tk::setAppLifecycleState(tk::AppLifecycleState::hidden);
    advance(0ms);
    const int calls = core->memoryCalls;
    EXPECT_GE(calls, 1) << size.width();
    advance(60000ms);
    EXPECT_EQ(core->memoryCalls, calls) << size.width();
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    advance(0ms);
    EXPECT_GT(core->memoryCalls, calls) << size.width();
  }
}

// The narrow column with every card of this platform, the two-column and the four-column grid
// (tall enough for the table card), light and dark, with the core stopped.
TEST_F(DashboardViewTest, Pictures) {
  storeEveryCard();
  const std::tuple<const char*, QSizeF> layouts[] = {{"narrow", {600, 900}}, {"two_columns", {800, 1300}}, {"four_columns", {1280, 880}}};
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}})
    for (auto [name, size] : layouts) {
      showPage(size, 1, brightness);
      const QImage picture = pageRendered();
      const std::string picked = std::string("dashboard_view_") + name + "_" + tone;
      tavik::expectMatchesReference(picture, picked.c_str());
      test::expectNoClippedText(tester, picked);
    }
}

// With the core running (the memory card's figures and legend) and no network (the intranet
// card's "No network" over its switch row), every text is whole at 100 % and at 140 %.
TEST_F(DashboardViewTest, EveryTextWholeWithTheCoreRunningAndNoNetwork) {
  storeEveryCard();
  globalState().container().notifier(localIpProvider).setValue(QString());
  connect();
  const std::tuple<const char*, QSizeF> layouts[] = {{"narrow", {600, 2000}}, {"two_columns", {800, 1300}}, {"four_columns", {1280, 880}}};
  for (const double scale : {1.0, 1.4})
    for (auto [layout, size] : layouts) {
      const std::string name = std::string(layout) + " at " + std::to_string(scale);
      SCOPED_TRACE(name);
      showPage(size, scale);
      ASSERT_TRUE(shows(QStringLiteral("No network")));
      test::expectNoClippedText(tester, name);
    }
}

// The largest text scale the theme page offers and the languages whose words run longest or
// draw in another script, in the 600 px column and the desktop's grid: every text whole.
TEST_F(DashboardViewTest, PicturesAtTheLargestTextScaleAndInOtherLanguages) {
  storeEveryCard();
  const struct {
    const char* name;
    double scale;
    const char* language;
  } variants[] = {{"scale_140", 1.4, "en"}, {"fr", 1, "fr"}, {"ru", 1, "ru"}, {"ja", 1, "ja"}};
  const std::tuple<const char*, QSizeF> layouts[] = {{"narrow", {600, 2000}}, {"four_columns", {1280, 880}}};
  for (const auto& v : variants)
    for (auto [layout, size] : layouts) {
      const std::string picked = std::string("dashboard_view_") + layout + "_" + v.name;
      SCOPED_TRACE(picked);
      language = QString::fromLatin1(v.language);
      showPage(size, v.scale);
      tavik::expectMatchesReference(pageRendered(), picked.c_str());
      test::expectNoClippedText(tester, picked);
    }
}

}  // namespace
}  // namespace ov
