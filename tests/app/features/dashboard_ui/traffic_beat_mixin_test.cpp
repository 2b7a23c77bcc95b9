// A card state with the beat mixed in: a value read while the proxy runs shows with the next
// traffic sample, or when the proxy stops; a value held when the card goes is dropped.
#include "app/common/clock.h"
#include "app/features/dashboard/ui/traffic_beat_mixin.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "toolkit/widgets/text.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

class Figure final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FigureState final : public TrafficBeatMixin<tk::State<Figure>> {
 public:
  static inline FigureState* last = nullptr;
  void initState() override {
    TrafficBeatMixin::initState();
    last = this;
  }
  void read(int v) {
    showOnBeat([this, v] { setState([&] { _shown = v; }); });
  }
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::Text>(QStringLiteral("figure %1").arg(_shown)); }

 private:
  int _shown = 0;
};

std::unique_ptr<tk::StateBase> Figure::createState() const { return std::make_unique<FigureState>(); }

class TrafficBeatMixinTest : public DashboardViewFixture {
 protected:
  void SetUp() override {
    DashboardViewFixture::SetUp();
    container().notifier(runTimeProvider).setValue(qint64(1000));
  }
  ProviderContainer& container() { return globalState().container(); }
  FakeClock clock;
  ScopedAppClock scoped{clock};
};

TEST_F(TrafficBeatMixinTest, HeldValuesShowOnTheNextSampleOrWhenTheProxyStops) {
  show(tk::make<Figure>());
  FigureState::last->read(1);
  tester.pump();
  EXPECT_TRUE(shows("figure 1")) << "the first value at once";
  FigureState::last->read(2);
  tester.pump();
  EXPECT_TRUE(shows("figure 1"));
  container().notifier(trafficsProvider).addTraffic(Traffic{});
  tester.pump();
  EXPECT_TRUE(shows("figure 2")) << "with the sample";
  FigureState::last->read(3);
  container().notifier(runTimeProvider).setValue(std::nullopt);
  tester.pump();
  EXPECT_TRUE(shows("figure 3")) << "when the proxy stops";
}

TEST_F(TrafficBeatMixinTest, AValueHeldWhenTheCardGoesIsDropped) {
  show(tk::make<Figure>());
  const int before = clock.pendingTimers();  // the app's own
  FigureState::last->read(1);
  FigureState::last->read(2);
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  EXPECT_LE(clock.pendingTimers(), before) << "the held value's fallback cancelled";
  clock.advance(2000ms);
  container().notifier(trafficsProvider).addTraffic(Traffic{});  // no listener left to call it
}

}  // namespace
}  // namespace ov
