// The memory card against a fake core: what it shows of a reading, with the core stopped, after
// a failed reading, and how often it asks; its pictures.
#include "app/features/dashboard/ui/memory_card.h"

#include "app/common/clock.h"
#include "app/core/core_handler_interface.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/providers/log_capture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

constexpr qint64 kCardMiB = 1024 * 1024;

// Answers "core.memory" with `stats`, or fails while `failing` is set; counts the calls.
class MemoryCardCore final : public CoreHandlerInterface {
 public:
  Json stats = {{"rss", 80 * kCardMiB}, {"heap-inuse", 30 * kCardMiB}, {"heap-idle", 10 * kCardMiB},
                {"stack-inuse", kCardMiB}, {"runtime-other", 4 * kCardMiB}};
  bool failing = false;
  int calls = 0;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>, std::optional<std::chrono::milliseconds>) override {
    ++calls;
    if (failing) throw CoreMethodException(QStringLiteral("internal"), coreMethodWireName(method));
    co_return std::any(stats);
  }
};

class MemoryCardTest : public DashboardViewFixture {
 protected:
  QList<StateOverride> overrides() override {
    return {coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core))};
  }
  tk::WidgetRef card() {
    auto c = tk::make<MemoryCard>();
    c->appBytes = [] { return qint64(9 * kCardMiB); };
    return c;
  }
  void connect() { globalState().container().notifier(coreStatusProvider).setValue(CoreStatus::connected); }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pump(by);
    tester.pumpAndSettle();
  }
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<MemoryCardCore> core = std::make_shared<MemoryCardCore>();
};

TEST(MemoryFigures, TheAppsFigureIsThisProcesssResidentMemory) { EXPECT_GT(ownResidentBytes(), 1024 * 1024); }

TEST_F(MemoryCardTest, ShowsTheSumAndBothParts) {
  connect();
  show(card(), DashboardDensity::mobile, QSizeF(380, 200));
  advance(std::chrono::milliseconds(0));
  EXPECT_TRUE(shows("89 MB")) << "9 MB of the app and 80 MB of the core, read at once";
  EXPECT_TRUE(shows("9 MB"));
  EXPECT_TRUE(shows("80 MB"));
  EXPECT_EQ(core->calls, 1);
}

TEST_F(MemoryCardTest, WithTheCoreStoppedOnlyTheAppCountsAndTheCoreIsNotAsked) {
  show(card(), DashboardDensity::compact, QSizeF(260, 152));
  advance(std::chrono::milliseconds(0));
  EXPECT_TRUE(shows("9 MB"));
  EXPECT_TRUE(shows("0 B"));
  EXPECT_EQ(core->calls, 0);
}

TEST_F(MemoryCardTest, AFailedReadingKeepsTheFiguresAndEveryTwoSecondsItAsksAgain) {
  connect();
  testing::LogCapture log;
  show(card(), DashboardDensity::mobile, QSizeF(380, 200));
  advance(std::chrono::milliseconds(0));
  ASSERT_TRUE(shows("89 MB"));
  core->failing = true;
  advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(core->calls, 2);
  EXPECT_TRUE(shows("89 MB"));
  EXPECT_TRUE(log.contains("updateMemory error: "));
  core->failing = false;
  core->stats["rss"] = 100 * kCardMiB;
  advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(core->calls, 3);
  EXPECT_TRUE(shows("109 MB"));
}

TEST_F(MemoryCardTest, Pictures) {
  connect();
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    const std::tuple<DashboardDensity, const char*, QSizeF> densities[] = {{DashboardDensity::mobile, "mobile", {380, 170}},
                                                                          {DashboardDensity::compact, "compact", {260, 152}},
                                                                          {DashboardDensity::standard, "standard", {280, 176}}};
    for (auto [density, name, size] : densities) {
      show(card(), density, size, brightness);
      advance(std::chrono::milliseconds(0));
      tavik::expectMatchesReference(tester.render(), (std::string("memory_card_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
