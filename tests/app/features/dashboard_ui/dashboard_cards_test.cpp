// The intranet IP, speed, takeover and outbound mode cards and the narrow column: what each
// shows of the stored values and what a tap writes or calls.
#include "app/common/ui/dialogs.h"
#include "app/features/dashboard/ui/dashboard_view.h"
#include "app/features/dashboard/ui/intranet_ip_card.h"
#include "app/features/dashboard/ui/network_speed_card.h"
#include "app/features/dashboard/ui/network_takeover_card.h"
#include "app/features/dashboard/ui/outbound_mode_card.h"
#include "app/features/dashboard/ui/vpn_card.h"
#include "app/providers/actions/setup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/shapes/shape_badge.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/text/clipboard.h"

namespace ov {
namespace {

class NoLinks final : public UrlLauncher {
 public:
  bool launch(const QUrl&) override { return true; }
};

class CardsTest : public DashboardViewFixture {
 protected:
  void SetUp() override {
    DashboardViewFixture::SetUp();
    replaced = replaceDialogs(std::make_shared<Dialogs>(clipboard, std::make_shared<NoLinks>()));
    patchWrites = container().listen(patchClashConfigProvider, [this](const auto&, const auto&) { ++patchChanges; });
  }
  void TearDown() override {
    patchWrites = {};
    DashboardViewFixture::TearDown();
    replaceDialogs(replaced);
  }
  QList<StateOverride> overrides() override {
    auto ports = std::make_shared<SetupPorts>();
    ports->profiles = [this] { return QList<Profile>{profile}; };
    ports->putProfile = [this](const Profile& p) {
      profile = p;
      ++profileWrites;
    };
    return {setupPortsProvider.overrideWithValue(ports)};
  }
  ProviderContainer& container() { return globalState().container(); }
  template <class F>
  void patch(F change) {
    container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
      change(p);
      return p;
    });
    tester.pumpAndSettle();
  }

  std::shared_ptr<tk::MemoryClipboard> clipboard = std::make_shared<tk::MemoryClipboard>();
  std::shared_ptr<Dialogs> replaced;
  ProviderSubscription patchWrites;
  int patchChanges = 0;
  Profile profile = [] {
    Profile p = Profile::normal(QStringLiteral("Home"), QStringLiteral("https://example.test/sub"));
    p.id = 7;
    p.currentGroupName = QStringLiteral("Auto");
    return p;
  }();
  int profileWrites = 0;
};

TEST_F(CardsTest, IntranetCopyCarriesThePortWhileLanIsOn) {
  container().notifier(localIpProvider).setValue(QStringLiteral("192.168.1.20"));
  show(tk::make<IntranetIpCard>(), DashboardDensity::mobile, QSizeF(380, 260));
  EXPECT_TRUE(shows("192.168.1.20"));
  EXPECT_TRUE(shows("Disabled"));
  tapShowing("Copy");
  EXPECT_EQ(clipboard->text(), "192.168.1.20");

  patch([](PatchClashConfig& p) {
    p.allowLan = true;
    p.mixedPort = 7890;
  });
  EXPECT_TRUE(shows("Port 7890"));
  tapShowing("Copy");
  EXPECT_EQ(clipboard->text(), "192.168.1.20:7890");
}

TEST_F(CardsTest, IntranetWithoutAnAddress) {
  // Still looking: a skeleton in place of the figure, nothing to copy.
  show(tk::make<IntranetIpCard>(), DashboardDensity::mobile, QSizeF(380, 260));
  EXPECT_NE(tester.findWidget<tavik::SkeletonText>(), nullptr);
  // No network: the text, Copy disabled, the LAN switch still usable.
  container().notifier(localIpProvider).setValue(QString());
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("No network"));
  EXPECT_EQ(tester.findWidget<tavik::SkeletonText>(), nullptr);
  auto copy = nodeShowing("Copy");
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->isEnabled);
  tapShowing("Copy");
  EXPECT_EQ(clipboard->text(), "");
  tapShowing("Allow LAN");
  EXPECT_TRUE(container().read(patchClashConfigProvider).allowLan);
  EXPECT_EQ(patchChanges, 1);
}

// A compact card too narrow for "Allow LAN" beside a 32 pixel icon leaves the icon out.
TEST_F(CardsTest, IntranetLeavesTheIconOutWhenTheTitleDoesNotFit) {
  container().notifier(localIpProvider).setValue(QStringLiteral("10.0.0.2"));
  for (auto [width, badge] : {std::pair{300.0, true}, std::pair{200.0, false}}) {
    show(tk::make<IntranetIpCard>(), DashboardDensity::compact, QSizeF(width, 152));
    EXPECT_EQ(tester.findWidget<tavik::ShapeBadge>() != nullptr, badge) << width;
    EXPECT_TRUE(shows("Allow LAN"));
  }
}

// A tap on the TUN row makes one patch write with the flag on; when the work after it turns it
// off again (a refused authorisation), the row shows the stored value.
TEST_F(CardsTest, TakeoverTunRowWritesOnceAndFollowsTheStoredValue) {
  show(tk::make<NetworkTakeoverCard>(), DashboardDensity::mobile, QSizeF(380, 260));
  tapLabel("TUN\nDisabled");  // the row's body, beside the switch
  EXPECT_EQ(patchChanges, 1);
  EXPECT_TRUE(container().read(patchClashConfigProvider).tun.enable);
  EXPECT_TRUE(shows("Enabled"));
  patch([](PatchClashConfig& p) { p.tun.enable = false; });
  EXPECT_FALSE(shows("Enabled"));
}

TEST_F(CardsTest, TakeoverSystemProxyRowShowsThePortAndFollowsIt) {
  container().notifier(networkSettingProvider).update([](NetworkProps p) {
    p.systemProxy = true;
    return p;
  });
  show(tk::make<NetworkTakeoverCard>(), DashboardDensity::mobile, QSizeF(380, 260));
  EXPECT_TRUE(shows("Port 7890"));
  patch([](PatchClashConfig& p) { p.mixedPort = 7900; });
  EXPECT_TRUE(shows("Port 7900"));
  EXPECT_TRUE(container().read(networkSettingProvider).systemProxy) << "the port change leaves the switch";
  tapLabel("System proxy\nPort 7900");
  EXPECT_FALSE(container().read(networkSettingProvider).systemProxy);
}

// Both rows show their icons only when both titles fit beside them; compact tiles show no
// subtitle.
TEST_F(CardsTest, TakeoverIconsAndSubtitlesFollowTheRoom) {
  for (auto [width, badges] : {std::pair{380.0, 2}, std::pair{210.0, 0}}) {
    show(tk::make<NetworkTakeoverCard>(), DashboardDensity::mobile, QSizeF(width, 260));
    EXPECT_EQ(int(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(tavik::ShapeBadge); }).size()), badges) << width;
  }
  for (auto [density, subtitle] : {std::pair{DashboardDensity::compact, false}, std::pair{DashboardDensity::standard, true}}) {
    show(tk::make<NetworkTakeoverTile>(TakeoverSwitch::tun), density, QSizeF(260, 60));
    EXPECT_EQ(shows("Disabled"), subtitle) << int(density);
  }
}

// The VPN card: moving the switch writes the new value, a tap on the card the opposite.
TEST_F(CardsTest, VpnCardWritesTheVpnFlag) {
  show(tk::make<VpnCard>(), DashboardDensity::mobile, QSizeF(380, 130));
  EXPECT_TRUE(container().read(vpnSettingProvider).enable);
  EXPECT_TRUE(shows("Enabled"));
  const tk::SemanticsNode before = tree();
  const tk::SemanticsNode* card = before.find([](const tk::SemanticsNode& n) { return n.isButton && n.label.startsWith("VPN"); });
  ASSERT_NE(card, nullptr);
  pointer.tap(QPointF(card->rect.left() + 120, card->rect.center().y()));
  tester.pumpAndSettle();
  EXPECT_FALSE(container().read(vpnSettingProvider).enable);
  EXPECT_TRUE(shows("Disabled"));
  // The switch is part of the row's node (checked as it is), not a node of its own.
  const tk::SemanticsNode t = tree();
  EXPECT_EQ(t.find([](const tk::SemanticsNode& n) { return n.label == "VPN" && !n.isButton; }), nullptr);
  auto* sw = dynamic_cast<tk::RenderBox*>(tester.findWidget<tavik::Switch>()->renderObject());
  ASSERT_NE(sw, nullptr);
  pointer.tap(sw->localToGlobal(QPointF(sw->size().width() / 2, sw->size().height() / 2)));
  tester.pumpAndSettle();
  EXPECT_TRUE(container().read(vpnSettingProvider).enable);
}

// "Global" changes the mode once and opens the GLOBAL group; the mode already chosen asks for
// nothing.
TEST_F(CardsTest, ModeCardChangesTheModeThroughTheSetupAction) {
  container().notifier(currentProfileIdProvider).setValue(qint64(7));
  show(tk::make<OutboundModeCard>(), DashboardDensity::mobile, QSizeF(380, 200));
  tapShowing("Rule");
  EXPECT_EQ(patchChanges, 0);
  EXPECT_EQ(profileWrites, 0);
  tapShowing("Global");
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, Mode::global);
  EXPECT_EQ(patchChanges, 1);
  EXPECT_EQ(profileWrites, 1);
  EXPECT_EQ(profile.currentGroupName, std::optional<QString>(QStringLiteral("GLOBAL")));
  tapShowing("Direct");
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, Mode::direct);
  EXPECT_EQ(profile.currentGroupName, std::optional<QString>(QStringLiteral("GLOBAL"))) << "left as it was";
}

TEST_F(CardsTest, ModeBarWithoutAProfileChangesOnlyTheMode) {
  show(tk::make<OutboundModeBar>(), DashboardDensity::standard, QSizeF(520, 64));
  tapShowing("Global");
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, Mode::global);
  EXPECT_EQ(profileWrites, 0);
}

void addSample(ProviderContainer& c, qint64 up, qint64 down) {
  c.notifier(trafficsProvider).addTraffic(Traffic{TrafficCount(up), TrafficCount(down)});
}

TEST_F(CardsTest, SpeedCardsShowTheLastSampleThePeakAndTheTotals) {
  show(tk::make<SpeedCard>(TrafficDirection::download), DashboardDensity::compact, QSizeF(240, 176));
  EXPECT_TRUE(shows("Peak 0 B/s")) << "an empty history";
  EXPECT_TRUE(shows("0 B/s"));
  show(tk::make<NetworkSpeedCard>(), DashboardDensity::mobile, QSizeF(380, 260));
  EXPECT_TRUE(shows("0 B/s")) << "an empty history";
  EXPECT_TRUE(shows("Total 0 B"));
  addSample(container(), 4096, 1536);
  addSample(container(), 1023, 1048575);
  container().notifier(totalTrafficProvider).setValue(Traffic{TrafficCount(1536), TrafficCount(1048576)});
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("1023 B/s"));
  EXPECT_TRUE(shows("1024 KB/s"));
  EXPECT_TRUE(shows("Total 1.5 KB"));
  EXPECT_TRUE(shows("Total 1 MB"));

  show(tk::make<SpeedCard>(TrafficDirection::upload), DashboardDensity::standard, QSizeF(260, 208));
  EXPECT_TRUE(shows("Peak 4 KB/s"));
  EXPECT_TRUE(shows("1023 B/s"));
  EXPECT_TRUE(shows("Total 1.5 KB"));
}

// An idle proxy's samples: once the history is full of equal ones, another draws no frame.
TEST_F(CardsTest, EqualSamplesInAFullHistoryDrawNoFrame) {
  show(tk::make<SpeedCard>(TrafficDirection::download), DashboardDensity::standard, QSizeF(260, 208));
  for (qint64 i = 0; i < kTrafficsCapacity; ++i) addSample(container(), 0, 0);
  tester.pumpAndSettle();
  addSample(container(), 0, 0);
  EXPECT_FALSE(tk::Scheduler::instance().hasScheduledFrame());
  addSample(container(), 0, 2048);
  EXPECT_TRUE(tk::Scheduler::instance().hasScheduledFrame());
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("2 KB/s"));
}

// A slide of the history that keeps the card's speed, peak and total repaints the chart alone,
// never the figures above it; a sample that changes a figure repaints that figure.
TEST_F(CardsTest, ASlideKeepingTheFiguresRepaintsTheChartAlone) {
  const struct {
    const char* name;
    tk::WidgetRef card;
    QSizeF size;
  } cards[] = {{"download card", tk::make<SpeedCard>(TrafficDirection::download), QSizeF(260, 208)},
               {"two-tile card", tk::make<NetworkSpeedCard>(), QSizeF(380, 260)}};
  for (const auto& [name, card, size] : cards) {
    SCOPED_TRACE(name);
    show(card, DashboardDensity::standard, size);
    addSample(container(), 0, 4096);  // the peak, kept while it slides through
    addSample(container(), 0, 0);
    tester.pumpAndSettle();
    // The card's node (its figures are its label); the figures fill its upper half, the chart
    // its lower part.
    const auto node = nodeShowing(QStringLiteral("0 B/s"));
    ASSERT_TRUE(node);
    const double middle = node->rect.center().y();
    addSample(container(), 0, 0);
    tester.pump();
    const QRect slid = tester.view().lastDamage();
    EXPECT_FALSE(slid.isEmpty()) << "the chart moved";
    EXPECT_GT(slid.top(), middle) << "damage " << slid.x() << "," << slid.y() << " " << slid.width() << "x" << slid.height();
    addSample(container(), 0, 2048);
    tester.pump();
    EXPECT_LT(tester.view().lastDamage().top(), middle) << "the new speed";
    tester.pumpAndSettle();
    EXPECT_TRUE(shows("2 KB/s"));
  }
}

// The stored order of this platform's cards; the VPN card (another platform's) is not shown.
TEST_F(CardsTest, TheColumnShowsTheStoredCardsInOrder) {
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    p.dashboardWidgets = {DashboardWidget::outboundMode, DashboardWidget::vpnButton, DashboardWidget::intranetIp};
    return p;
  });
  show(tk::make<DashboardView>(), DashboardDensity::mobile, QSizeF(600, 500));
  auto mode = nodeShowing("Outbound mode"), ip = nodeShowing("Intranet IP");
  ASSERT_TRUE(mode && ip);
  EXPECT_LT(mode->rect.top(), ip->rect.top());
  EXPECT_FALSE(shows("VPN"));
  EXPECT_NEAR(ip->rect.width(), 560, 1) << "at most 560 wide";
}

// Every card in the three densities, light and dark, each in a fixed box per density, over
// the same stored values: an address with LAN on, a moving history, the system proxy on.
TEST_F(CardsTest, Pictures) {
  container().notifier(localIpProvider).setValue(QStringLiteral("192.168.1.20"));
  patch([](PatchClashConfig& p) { p.allowLan = true; });
  for (int i = 0; i < 30; ++i) addSample(container(), 2000 + 900 * (i % 7), 40000 + 15000 * ((i * 3) % 11));
  container().notifier(totalTrafficProvider).setValue(Traffic{TrafficCount(52'428'800), TrafficCount(1'610'612'736)});
  struct Card {
    const char* name;
    std::function<tk::WidgetRef()> make;
    QSizeF mobile, compact, standard;
  } cards[] = {
      {"intranet_ip", [] { return tk::make<IntranetIpCard>(); }, {380, 230}, {260, 152}, {280, 176}},
      {"network_speed", [] { return tk::make<NetworkSpeedCard>(); }, {380, 250}, {380, 250}, {380, 250}},
      {"speed_download", [] { return tk::make<SpeedCard>(TrafficDirection::download); }, {260, 208}, {240, 176}, {260, 208}},
      {"network_takeover", [] { return tk::make<NetworkTakeoverCard>(); }, {380, 220}, {300, 220}, {380, 220}},
      {"takeover_tile", [] { return tk::make<NetworkTakeoverTile>(TakeoverSwitch::systemProxy); }, {260, 64}, {240, 56}, {260, 64}},
      {"outbound_mode", [] { return tk::make<OutboundModeCard>(); }, {380, 160}, {380, 160}, {380, 160}},
      {"vpn", [] { return tk::make<VpnCard>(); }, {380, 130}, {300, 120}, {380, 130}},
      {"outbound_mode_bar", [] { return tk::make<OutboundModeBar>(); }, {520, 64}, {500, 56}, {520, 64}},
  };
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    for (const Card& card : cards) {
      const std::tuple<DashboardDensity, const char*, QSizeF> densities[] = {{DashboardDensity::mobile, "mobile", card.mobile},
                                                                            {DashboardDensity::compact, "compact", card.compact},
                                                                            {DashboardDensity::standard, "standard", card.standard}};
      for (auto [density, name, size] : densities) {
        show(card.make(), density, size, brightness);
        tavik::expectMatchesReference(tester.render(), (std::string("dashboard_") + card.name + "_" + name + "_" + tone).c_str());
      }
    }
  }
}

}  // namespace
}  // namespace ov
