// The memory card against a fake core: what it shows of a reading, with the core stopped, after
// a failed reading, and how often it asks; its pictures.
#include "app/features/dashboard/ui/memory_card.h"

#include "app/features/dashboard/ui/dashboard_view.h"
#include "app/providers/config.h"
#include "toolkit/widgets/text.h"
#include "tests/app/features/dashboard_ui/memory_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

// Shows the memory card with a fixed figure for the app and a fake core, moves the fake clock by
// hand, and checks the texts, the number of readings and the layout of the legend. The core's
// figure comes from the fake's `stats`, which a test may change between two polls. A test that
// wants the core to be read calls `connect` before it shows the card; without that the core counts
// as stopped.
class MemoryCardTest : public MemoryViewFixture {
 protected:
  tk::WidgetRef card() {
    auto c = tk::make<MemoryCard>();
    // Read anew at each call, so the card sees the fixture's 9 MB and not the changing size of the
    // test process.
    c->appBytes = [this] { return app; };
    return c;
  }
};

// The one test here that measures the real process. The bound of 1 MiB also catches a figure given
// in KiB or pages instead of bytes.
TEST(MemoryFigures, TheAppsFigureIsThisProcesssResidentMemory) { EXPECT_GT(ownResidentBytes(), 1024 * 1024); }

TEST_F(MemoryCardTest, ShowsTheSumAndBothParts) {
  connect();
  showPolled(card(), DashboardDensity::mobile, QSizeF(380, 200));
  EXPECT_TRUE(shows("89 MB")) << "9 MB of the app and 80 MB of the core, read at once";
  EXPECT_TRUE(shows("9 MB"));
  EXPECT_TRUE(shows("80 MB"));
  EXPECT_EQ(core->memoryCalls, 1);
}

TEST_F(MemoryCardTest, WithTheCoreStoppedOnlyTheAppCountsAndTheCoreIsNotAsked) {
  showPolled(card(), DashboardDensity::compact, QSizeF(260, 152));
  // The app's part and the sum are both 9 MB now, while the core's part reads 0 B.
  EXPECT_TRUE(shows("9 MB"));
  EXPECT_TRUE(shows("0 B"));
  EXPECT_EQ(core->memoryCalls, 0);
}

TEST_F(MemoryCardTest, AFailedReadingKeepsTheFiguresAndEveryTwoSecondsItAsksAgain) {
  connect();
  showPolled(card(), DashboardDensity::mobile, QSizeF(380, 200));
  ASSERT_TRUE(shows("89 MB"));
  core->memoryFails = true;
  advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(core->memoryCalls, 2);
  EXPECT_TRUE(shows("89 MB"));
  EXPECT_TRUE(log.contains("updateMemory error: "));
  core->memoryFails = false;
  // Changed together with the end of the failure, so that the new sum, 100 + 9 = 109 MB, can only
  // come from the third reading and not from figures that were kept.
  core->stats["rss"] = 100 * kMemoryMiB;
  advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(core->memoryCalls, 3);
  EXPECT_TRUE(shows("109 MB"));
}

// The stored card list reaches the card: the narrow column builds it.
TEST_F(MemoryCardTest, TheColumnShowsTheCardWhenItIsStored) {
  globalState().container().notifier(appSettingProvider).update([](AppSettingProps p) {
    p.dashboardWidgets = {DashboardWidget::intranetIp, DashboardWidget::memoryInfo};
    return p;
  });
  showPolled(tk::make<DashboardView>(), DashboardDensity::mobile, QSizeF(600, 500));
  auto ip = nodeShowing("Intranet IP"), memory = nodeShowing("Memory info");
  ASSERT_TRUE(ip && memory);
  EXPECT_LT(ip->rect.top(), memory->rect.top());
}

// The legend's entries stand on one line while they fit and wrap onto a second otherwise, the
// second starting where the first does and 4 below it.
TEST_F(MemoryCardTest, TheLegendWrapsWhenTheCardIsNarrow) {
  connect();
  // Gives the place of a text on the screen, or a null rect when no such text is laid out. Callers
  // test for null first, as two null rects would compare as equal.
  auto rectOf = [this](const QString& text) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* w = dynamic_cast<const tk::Text*>(&x.widget());
      return w && w->data == text;
    });
    auto* box = e ? dynamic_cast<tk::RenderBox*>(e->findRenderObject()) : nullptr;
    return box ? QRectF(box->localToGlobal(QPointF()), box->size()) : QRectF();
  };
  // 260 leaves room for both entries on one line, 150 does not.
  const std::pair<double, bool> cases[] = {{260, false}, {150, true}};
  for (const auto& [width, wraps] : cases) {
    SCOPED_TRACE(width);
    showPolled(card(), DashboardDensity::compact, QSizeF(width, 170));
    const QRectF app = rectOf(QStringLiteral("App")), core = rectOf(QStringLiteral("Core"));
    ASSERT_FALSE(app.isNull() || core.isNull());
    if (wraps) {
      EXPECT_GE(core.top(), app.bottom() + 4);
      EXPECT_DOUBLE_EQ(core.left(), app.left()) << "the second line starts where the first does";
    } else {
      EXPECT_DOUBLE_EQ(core.top(), app.top());
      EXPECT_GT(core.left(), app.right() + 16);
    }
  }
}

TEST_F(MemoryCardTest, Pictures) {
  connect();
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    const std::tuple<DashboardDensity, const char*, QSizeF> densities[] = {{DashboardDensity::mobile, "mobile", {380, 170}},
                                                                          {DashboardDensity::compact, "compact", {260, 152}},
                                                                          {DashboardDensity::standard, "standard", {280, 176}}};
    for (auto [density, name, size] : densities) {
      // Two tones and three densities make six references, named like "memory_card_mobile_light".
      showPolled(card(), density, size, brightness);
      tavik::expectMatchesReference(tester.render(), (std::string("memory_card_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
