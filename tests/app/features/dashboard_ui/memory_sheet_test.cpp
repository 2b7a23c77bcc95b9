// The memory sheet against a fake core: the parts as shares, the core stopped, releasing
// memory and its failure; opened from the card once however often it is tapped.
#include "app/features/dashboard/ui/memory_sheet.h"

#include "app/common/clock.h"
#include "app/common/ui/dialogs.h"
#include "app/core/core_handler_interface.h"
#include "app/features/dashboard/ui/memory_card.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/providers/log_capture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

constexpr qint64 kSheetMiB = 1024 * 1024;

// "core.memory" answers `stats`; "core.gc" fails while `gcFails` is set, else lowers the rss to
// `rssAfterGc`. Counts the calls of each.
class MemorySheetCore final : public CoreHandlerInterface {
 public:
  Json stats = {{"rss", 1000}, {"heap-inuse", 375}, {"heap-idle", 125}, {"stack-inuse", 100}, {"runtime-other", 150}};
  bool gcFails = false;
  std::optional<qint64> rssAfterGc;
  int memoryCalls = 0, gcCalls = 0;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>, std::optional<std::chrono::milliseconds>) override {
    if (method == CoreMethod::coreGc) {
      ++gcCalls;
      if (gcFails) throw CoreMethodException(QStringLiteral("internal"), QStringLiteral("collection refused"));
      if (rssAfterGc) stats["rss"] = *rssAfterGc;
      co_return std::any(Json());
    }
    ++memoryCalls;
    co_return std::any(stats);
  }
};

class MemorySheetTest : public DashboardViewFixture {
 protected:
  QList<StateOverride> overrides() override {
    return {coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core))};
  }
  void connect() { globalState().container().notifier(coreStatusProvider).setValue(CoreStatus::connected); }
  tk::WidgetRef sheet(MemorySnapshot start = {}) {
    auto s = tk::make<MemorySheet>(start);
    s->appBytes = [this] { return app; };
    return s;
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pump(by);
    tester.pumpAndSettle();
  }
  // The bar's release button, by its tooltip.
  void pressRelease() {
    tk::Element* button = tester.find([](tk::Element& e) {
      const auto* b = dynamic_cast<const tavik::AppBarActionButton*>(&e.widget());
      return b && b->data.tooltip == u"Release memory";
    });
    ASSERT_NE(button, nullptr);
    auto* box = dynamic_cast<tk::RenderBox*>(button->findRenderObject());
    pointer.tap(box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2)));
    tester.pumpAndSettle();
  }
  QList<QString> bannerTexts() {
    QList<QString> out;
    for (const QString& line : log.lines)
      if (const qsizetype at = line.indexOf(u"banner: "); at >= 0) out.append(line.mid(at + 8));
    return out;
  }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<MemorySheetCore> core = std::make_shared<MemorySheetCore>();
  qint64 app = 300 * kSheetMiB;
  testing::LogCapture log;
};

TEST_F(MemorySheetTest, TheCoresPartsAsSharesOfItsResidentMemory) {
  connect();
  show(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
  advance(std::chrono::milliseconds(0));
  EXPECT_TRUE(shows("Heap in use")) << "the first reading shows at once";
  for (const char* share : {"37.5%", "12.5%", "10%", "15%", "25%"}) EXPECT_TRUE(shows(share)) << share;
  EXPECT_TRUE(shows("Other"));
  EXPECT_TRUE(shows("100%")) << "the app's resident memory is all of the app";
  EXPECT_FALSE(shows("Core is not running"));

  // Parts over the whole: no "Other", shares over 100% together.
  core->stats["rss"] = 700;
  advance(std::chrono::milliseconds(2000));
  EXPECT_FALSE(shows("Other"));
  EXPECT_TRUE(shows("53.6%"));
}

TEST_F(MemorySheetTest, WithTheCoreStoppedItSaysSoAndDoesNotAskIt) {
  show(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
  advance(std::chrono::milliseconds(0));
  EXPECT_TRUE(shows("Core is not running"));
  EXPECT_FALSE(shows("Heap in use"));
  advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(core->memoryCalls, 0);

  connect();
  advance(std::chrono::milliseconds(2000));
  EXPECT_FALSE(shows("Core is not running"));
  EXPECT_TRUE(shows("Heap in use"));
}

TEST_F(MemorySheetTest, ReleasingReportsWhatWentDownOrThatItFailed) {
  connect();
  core->stats["rss"] = 300 * kSheetMiB;
  core->rssAfterGc = 250 * kSheetMiB;
  show(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
  advance(std::chrono::milliseconds(0));
  pressRelease();
  pressRelease();  // a second press while releasing is ignored
  EXPECT_TRUE(bannerTexts().isEmpty()) << "the release lasts at least half a second";
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(core->gcCalls, 1);
  EXPECT_EQ(bannerTexts(), QList<QString>{"Released 50MB"});

  advance(std::chrono::seconds(10));  // the banner goes (it lies over the bar)

  // The total went up: released, without an amount.
  core->rssAfterGc = 260 * kSheetMiB;
  log.lines.clear();
  pressRelease();
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(core->gcCalls, 2);
  EXPECT_EQ(bannerTexts(), QList<QString>{"Memory released"});

  advance(std::chrono::seconds(10));
  core->gcFails = true;
  log.lines.clear();
  pressRelease();
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(bannerTexts(), QList<QString>{"Failed to release memory"});
  EXPECT_TRUE(log.contains("releaseMemory error: "));
}

TEST_F(MemorySheetTest, ClosedWhileReleasingShowsNothing) {
  connect();
  show(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
  advance(std::chrono::milliseconds(0));
  pressRelease();
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(core->gcCalls, 1);
  EXPECT_TRUE(bannerTexts().isEmpty());
}

TEST_F(MemorySheetTest, TheCardOpensOneSheet) {
  connect();
  auto card = tk::make<MemoryCard>();
  card->appBytes = [this] { return app; };
  show(card, DashboardDensity::mobile, QSizeF(380, 200));
  advance(std::chrono::milliseconds(0));
  const auto n = node("Memory info");
  ASSERT_TRUE(n);
  pointer.tap(n->rect.center());
  pointer.tap(n->rect.center());
  tester.pumpAndSettle();
  EXPECT_EQ(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(MemorySheet); }).size(), 1u);
  EXPECT_TRUE(shows("Heap in use"));
}

TEST_F(MemorySheetTest, Pictures) {
  connect();
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    show(sheet(), DashboardDensity::mobile, QSizeF(420, 640), brightness);
    advance(std::chrono::milliseconds(0));
    tavik::expectMatchesReference(tester.render(), (std::string("memory_sheet_") + tone).c_str());
  }
}

}  // namespace
}  // namespace ov
