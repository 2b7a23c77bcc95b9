// The memory sheet against a fake core: the parts as shares, the core stopped, releasing
// memory and its failure; opened from the card once however often it is tapped.
#include "app/features/dashboard/ui/memory_sheet.h"

#include "app/features/dashboard/ui/memory_card.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "tests/app/features/dashboard_ui/memory_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

// Shows the memory sheet over a fake core and follows its readings, its release button and the way
// it is opened from the card. Time passes only through `advance`, which drives both the two-second
// polls and the half second a release lasts. Banners are read from the captured log and not from
// the screen, so a test that releases more than once clears the log in between.
class MemorySheetTest : public MemoryViewFixture {
 protected:
  void SetUp() override {
    MemoryViewFixture::SetUp();
    // Small round figures make the shares easy to check. The four parts are 37.5%, 12.5%, 10% and
    // 15% of 1000; they add up to 750, and the remaining 250 are the 25% of "Other". The base
    // SetUp runs first.
    core->stats = {{"rss", 1000}, {"heap-inuse", 375}, {"heap-idle", 125}, {"stack-inuse", 100}, {"runtime-other", 150}};
    app = 300 * kMemoryMiB;
  }
  tk::WidgetRef sheet(MemorySnapshot start = {}) {
    auto s = tk::make<MemorySheet>(start);
    s->appBytes = [this] { return app; };
    return s;
  }
  // The bar's release button, by its tooltip.
  void pressRelease() {
    // The button is found by the tooltip in its data, then tapped at the centre of its box in
    // global coordinates, so the press takes the usual pointer path.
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
    // Takes what follows "banner: ", which is 8 characters long, from each log line that has it,
    // so the list holds every banner since the log was last cleared.
    for (const QString& line : log.lines)
      if (const qsizetype at = line.indexOf(u"banner: "); at >= 0) out.append(line.mid(at + 8));
    return out;
  }

};

TEST_F(MemorySheetTest, TheCoresPartsAsSharesOfItsResidentMemory) {
  connect();
  showPolled(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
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
  showPolled(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
  EXPECT_TRUE(shows("Core is not running"));
  EXPECT_FALSE(shows("Heap in use"));
  advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(core->memoryCalls, 0);

  // The sheet is already open when the core connects; the next poll has to notice it without the
  // sheet being built again.
  connect();
  advance(std::chrono::milliseconds(2000));
  EXPECT_FALSE(shows("Core is not running"));
  EXPECT_TRUE(shows("Heap in use"));
}

TEST_F(MemorySheetTest, ReleasingReportsWhatWentDownOrThatItFailed) {
  connect();
  core->stats["rss"] = 300 * kMemoryMiB;
  // The app's figure stays the same, so the total falls by what the core gives back: 300 − 250 =
  // 50 MB.
  core->rssAfterGc = 250 * kMemoryMiB;
  showPolled(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
  pressRelease();
  pressRelease();  // a second press while releasing is ignored
  EXPECT_TRUE(bannerTexts().isEmpty()) << "the release lasts at least half a second";
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(core->gcCalls, 1);
  EXPECT_EQ(bannerTexts(), QList<QString>{"Released 50MB"});

  advance(std::chrono::seconds(10));  // the banner goes (it lies over the bar)

  // The total went up: released, without an amount.
  core->rssAfterGc = 260 * kMemoryMiB;
  // Cleared before the press, as the earlier banner would otherwise be in the list too. The core
  // goes from 250 to 260 MB this time.
  log.lines.clear();
  pressRelease();
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(core->gcCalls, 2);
  EXPECT_EQ(bannerTexts(), QList<QString>{"Memory released"});

  advance(std::chrono::seconds(10));
  // The fake throws before it touches the rss, so a failed release changes no figure.
  core->gcFails = true;
  log.lines.clear();
  pressRelease();
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(bannerTexts(), QList<QString>{"Failed to release memory"});
  EXPECT_TRUE(log.contains("releaseMemory error: "));
}

// The release outlives the sheet: a failure is still logged, though no banner tells it.
TEST_F(MemorySheetTest, ClosedWhileReleasingShowsNothingButAFailureIsLogged) {
  connect();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "core.gc fails" : "core.gc succeeds");
    core->gcFails = fails;
    log.lines.clear();
    showPolled(sheet(), DashboardDensity::mobile, QSizeF(420, 700));
    // The fake's counter runs on through both rounds, so each round compares with its own start.
    const int calls = core->gcCalls;
    pressRelease();
    // Takes the sheet away while the release is still in its half second; the rest of it runs with
    // no sheet to report to.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(core->gcCalls, calls + 1);
    EXPECT_TRUE(bannerTexts().isEmpty());
    EXPECT_EQ(log.contains("releaseMemory error: "), fails);
  }
}

TEST_F(MemorySheetTest, TheCardOpensOneSheet) {
  connect();
  auto card = tk::make<MemoryCard>();
  card->appBytes = [this] { return app; };
  showPolled(card, DashboardDensity::mobile, QSizeF(380, 200));
  const auto n = node("Memory info");
  ASSERT_TRUE(n);
  pointer.tap(n->rect.center());
  // Sent before any frame has settled, so it arrives while the first tap is still opening the
  // sheet.
  pointer.tap(n->rect.center());
  tester.pumpAndSettle();
  EXPECT_EQ(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(MemorySheet); }).size(), 1u);
  EXPECT_TRUE(shows("Heap in use"));
  // While the sheet is open only it reads: one call per two seconds.
  const int calls = core->memoryCalls;
  advance(std::chrono::milliseconds(2000));
  // If the card went on polling beneath the sheet, the count would rise by two.
  EXPECT_EQ(core->memoryCalls, calls + 1);
}

TEST_F(MemorySheetTest, Pictures) {
  connect();
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    showPolled(sheet(), DashboardDensity::mobile, QSizeF(420, 640), brightness);
    tavik::expectMatchesReference(tester.render(), (std::string("memory_sheet_") + tone).c_str());
  }
}

}  // namespace
}  // namespace ov
