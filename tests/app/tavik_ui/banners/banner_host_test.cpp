// Banners as the app meets them: queued, merged, replaced, timed out and swiped away, on the
// manual clock, in the phone and the desktop layouts.
#include "app/tavik_ui/banners/banner_host.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

class BannerFixture : public ::testing::Test {
 protected:
  // Must run before the helpers that use the host. The state is looked up after the pump because
  // it exists once the widget has been built.
  void mount(bool desktop) {
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<BannerHost>(desktop, 0.0, tk::ColoredBox(QColor(240, 240, 240)))));
    host = tester.findState<BannerHostState>();
    ASSERT_TRUE(host);
  }
  // Calls the host directly and then pumps a frame without moving the clock on, so the times in
  // the tests add up from their explicit pumps alone.
  void show(const char* text, BannerLevel level = BannerLevel::info, std::function<void()> onTap = {}) {
    host->show(QString::fromUtf8(text), level, std::move(onTap));
    tester.pump();
  }
  // The texts on screen, newest first; leaving ones marked with a trailing "~".
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const BannerEntry& e : host->entries()) out.push_back(e.message.text.toStdString() + (e.visible ? "" : "~"));
    return out;
  }
  // In order of arrival, oldest first, which is the reverse of the order on screen.
  std::vector<std::string> waiting() const {
    std::vector<std::string> out;
    for (const BannerMessage& m : host->queue()) out.push_back(m.text.toStdString());
    return out;
  }
  // The middle of the banner showing `text`.
  QPointF banner(const char* text) {
    // Looks for an exact text match, and the centre returned is that of the text's box, which lies
    // inside the banner. The text must be on screen, since its render object is read straight
    // after.
    tk::Element* e = tester.find([&](tk::Element& el) {
      auto* t = dynamic_cast<const tk::Text*>(&el.widget());
      return t && t->data == QString::fromUtf8(text);
    });
    EXPECT_TRUE(e) << text;
    auto* b = dynamic_cast<tk::RenderBox*>(e->renderObject());
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  using Strings = std::vector<std::string>;

  tk::ViewTester tester{QSizeF(800, 600)};
  // Null until mount has run, and owned by the tree, not the fixture.
  BannerHostState* host = nullptr;
};

TEST(BannerLevels, DisplayTimesColoursAndNames) {
  struct Case {
    BannerLevel level;
    tk::Duration plain, withTap;
    const char* name;
  };
  // An action raises the shorter times to 6 s and leaves an error's 6 s alone.
  for (const Case& c : {Case{BannerLevel::info, 3s, 6s, "BannerLevel.info"}, Case{BannerLevel::success, 3s, 6s, "BannerLevel.success"},
                        Case{BannerLevel::warning, 5s, 6s, "BannerLevel.warning"}, Case{BannerLevel::error, 6s, 6s, "BannerLevel.error"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bannerDisplayTime(c.level, false), c.plain);
    EXPECT_EQ(bannerDisplayTime(c.level, true), c.withTap);
    EXPECT_EQ(toString(c.level).toStdString(), c.name);
  }
  const ColorScheme scheme = ThemeData::create()->colorScheme;
  EXPECT_FALSE(bannerFillOf(BannerLevel::info, scheme));
  EXPECT_EQ(bannerFillOf(BannerLevel::error, scheme), scheme.errorContainer);
  EXPECT_EQ(bannerContentOf(BannerLevel::info, scheme), scheme.onSurface);
  EXPECT_EQ(bannerContentOf(BannerLevel::error, scheme), scheme.onErrorContainer);
}

TEST_F(BannerFixture, RepeatsMergeAndTheirTimeStartsAgain) {
  mount(false);
  show("");
  EXPECT_TRUE(shown().empty()) << "an empty text is ignored";
  show("Saved");
  tester.pump(500ms);
  // A drop of 1 means the banner has come all the way in; a replayed entrance after the repeat
  // would read lower.
  const double settled = tester.findState<_BannerState>()->drop();
  EXPECT_NEAR(settled, 1, 0.01);
  tester.pump(2s);
  show("Saved");  // 2.5 s in: one banner, its enter motion not replayed, its 3 s afresh
  EXPECT_EQ(shown(), (Strings{"Saved"}));
  EXPECT_NEAR(tester.findState<_BannerState>()->drop(), 1, 0.01);
  tester.pump(2s);
  EXPECT_EQ(shown(), (Strings{"Saved"})) << "4.5 s after the first, 2 s after the repeat";
  // The level is part of what makes two messages the same, so this one queues although its text is
  // already showing. The second call matches the waiting error, leaving one in the queue.
  show("Saved", BannerLevel::error);  // another level: another message
  show("Saved", BannerLevel::error);  // and its repeat, while it waits, is dropped
  EXPECT_EQ(waiting(), (Strings{"Saved"}));
  // 2 s plus 1.1 s is 3.1 s after the repeat, just past the 3 s of an info banner.
  tester.pump(1100ms);
  EXPECT_EQ(shown(), (Strings{"Saved~"})) << "3 s after the repeat it leaves";
  tester.pump(300ms);
  EXPECT_EQ(shown(), (Strings{"Saved"})) << "once gone, the error shows";
  EXPECT_EQ(host->entries().front().message.level, BannerLevel::error);
  EXPECT_TRUE(waiting().empty());
}

TEST_F(BannerFixture, OnAPhoneOneShowsAndTheQueueIsTrimmedAroundErrors) {
  mount(false);
  // The first goes straight to the screen and the other eight fill the queue to its limit.
  for (int i = 0; i < 9; ++i) show(("Warning " + std::to_string(i)).c_str(), BannerLevel::warning);
  EXPECT_EQ(shown(), (Strings{"Warning 0"}));
  EXPECT_EQ(waiting().size(), 8u);
  // The queue holds warnings 1 to 8. Adding the error drops warning 1, and the note drops warning
  // 2, leaving warnings 3 to 8, then the error at index 6 and the note at the end.
  show("Broken", BannerLevel::error);
  show("Note");  // a tenth non-error pushes out the oldest waiting non-error one
  EXPECT_EQ(waiting().size(), 8u);
  EXPECT_EQ(waiting().front(), "Warning 3");
  EXPECT_EQ(waiting()[6], "Broken");
  EXPECT_EQ(waiting().back(), "Note");
  // A warning on its own would stay 5 s; it leaves early because others are waiting.
  tester.pump(3150ms);
  EXPECT_EQ(shown(), (Strings{"Warning 0~"})) << "replaced after 3150 ms";
  EXPECT_EQ(waiting().size(), 8u) << "the next waits until the first has left";
  tester.pump(100ms);
  EXPECT_EQ(shown(), (Strings{"Warning 0~"}));
  tester.pump(100ms);
  EXPECT_EQ(shown(), (Strings{"Broken"})) << "the error goes ahead of older messages";
  // Errors are never trimmed while a non-error waits.
  for (int i = 0; i < 10; ++i) show(("Failure " + std::to_string(i)).c_str(), BannerLevel::error);
  for (const auto& w : waiting()) EXPECT_EQ(w.rfind("Failure", 0), 0u) << w;
  EXPECT_EQ(waiting().size(), 8u);
  // Seven non-errors were waiting and one place was free. Failure 0 takes the place, failures 1 to
  // 7 each push out a non-error, and failures 8 and 9 then push out failures 0 and 1.
  EXPECT_EQ(waiting().front(), "Failure 2") << "when all are errors the oldest goes";
}

TEST_F(BannerFixture, OnTheDesktopThreeShowAndTheOldestIsReplacedAfter3150ms) {
  mount(true);
  // Warnings last 5 s, so a departure shortly after 3 s can come only from being replaced.
  show("One", BannerLevel::warning);
  show("Two", BannerLevel::warning);
  show("Three", BannerLevel::warning);
  show("Four");
  EXPECT_EQ(shown(), (Strings{"Three", "Two", "One"}));
  EXPECT_EQ(waiting(), (Strings{"Four"}));
  tester.pump(3100ms);
  EXPECT_EQ(waiting(), (Strings{"Four"}));
  tester.pump(100ms);
  // Unlike on the phone, the new banner does not wait for the old one to finish leaving, so four
  // entries exist for a moment.
  EXPECT_EQ(shown(), (Strings{"Four", "Three", "Two", "One~"})) << "the oldest gives way";
  EXPECT_TRUE(waiting().empty());
  // Long enough for each remaining display time to run out; settling then finishes the leaving
  // motions.
  tester.pump(7s);
  tester.pumpAndSettle();
  EXPECT_TRUE(shown().empty());
}

TEST_F(BannerFixture, ABannerWithAnActionIsNeverReplacedAndATapRunsIt) {
  mount(true);
  int taps = 0;
  // The action lengthens this info banner from 3 s to 6 s, so it is still up when the two warnings
  // time out.
  show("One", BannerLevel::info, [&] { ++taps; });
  show("Two", BannerLevel::warning);
  show("Three", BannerLevel::warning);
  show("Four");
  tester.pump(3200ms);
  EXPECT_EQ(waiting(), (Strings{"Four"})) << "the oldest has an action: the queue waits";
  // The clock now stands at 5.1 s: past the warnings' 5 s, short of the 6 s of the first banner.
  tester.pump(1900ms);  // Two and Three leave at 5 s: Four shows beside One
  EXPECT_EQ(shown(), (Strings{"Four", "Three~", "Two~", "One"}));
  tester.pumpAndSettle();
  // A tap on one without an action does nothing; with one it dismisses, then runs the action.
  tk::PointerTester mouse(tester);
  mouse.tap(banner("Four"));
  tester.pump();
  EXPECT_EQ(shown(), (Strings{"Four", "One"}));
  // Both effects are checked after one frame: the action has run once and the banner is marked as
  // leaving.
  mouse.tap(banner("One"));
  tester.pump();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(shown(), (Strings{"Four", "One~"}));
  tester.pump(7s);
  tester.pumpAndSettle();
  EXPECT_TRUE(shown().empty());
}

TEST_F(BannerFixture, ADragFreezesTheHostAndAFlingOrALongDragDismisses) {
  mount(false);
  show("Swipe me");
  tester.pump(500ms);
  // Kept waiting throughout the drag, so the test also shows that the queue does not move while a
  // finger is down.
  show("Next");
  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  const QPointF at = banner("Swipe me");
  // Down: damped, never beyond 40; held past the display time nothing leaves or shows.
  finger.down(at);
  // The finger travels 300 pixels down in steps of 30, while the banner follows by more than 20
  // and at most 40.
  for (int i = 0; i < 10; ++i) {
    finger.moveTo(at + QPointF(0, 30.0 * (i + 1)));
    tester.pump(16ms);
  }
  EXPECT_LE(tester.findState<_BannerState>()->drag(), 40);
  EXPECT_GT(tester.findState<_BannerState>()->drag(), 20);
  EXPECT_TRUE(host->draggingId());
  // Past both the 3 s display time and the 3150 ms after which a waiting message would take over.
  tester.pump(4s);
  EXPECT_EQ(shown(), (Strings{"Swipe me"}));
  // A short slow drag up springs back, and the banner's time restarts.
  finger.moveTo(at + QPointF(0, -10));
  tester.pump(200ms);
  // The last move is 2 pixels in 200 ms and ends 12 pixels above the start: too slow for a fling
  // and too short to dismiss by distance.
  finger.moveTo(at + QPointF(0, -12));
  tester.pump(200ms);
  finger.up();
  tester.pump();
  EXPECT_FALSE(host->draggingId());
  tester.pump(600ms);
  EXPECT_NEAR(tester.findState<_BannerState>()->drag(), 0, 0.5);
  // 0.6 s plus 2 s is below the 3 s display time. The banner is much older than 3150 ms by now, so
  // its replacement by the waiting message was put off by the drag as well.
  tester.pump(2s);
  EXPECT_EQ(shown(), (Strings{"Swipe me"})) << "2.6 s after the drag ended";
  // A fast fling up dismisses it wherever it is.
  finger.down(at);
  // 6 pixels every 8 ms is 750 pixels a second, over just 30 pixels in all, so speed and not
  // distance decides here.
  for (int i = 1; i <= 5; ++i) {
    finger.moveTo(at + QPointF(0, -6.0 * i));
    tester.pump(8ms);
  }
  finger.up();
  tester.pump();
  EXPECT_EQ(shown(), (Strings{"Swipe me~"}));
  tester.pumpAndSettle();
  EXPECT_EQ(shown(), (Strings{"Next"}));
  // A slow drag up by half of (top inset + height) dismisses too.
  const QPointF next = banner("Next");
  finger.down(next);
  // 5 pixels every 100 ms is 50 pixels a second, far below the fling above, so the 50 pixels
  // travelled must do the dismissing.
  for (int i = 1; i <= 10; ++i) {
    finger.moveTo(next + QPointF(0, -5.0 * i));
    tester.pump(100ms);
  }
  finger.up();
  tester.pump();
  EXPECT_EQ(shown(), (Strings{"Next~"}));
  tester.pumpAndSettle();
  EXPECT_TRUE(shown().empty());
}

TEST_F(BannerFixture, TheAppRootHoldsTheHost) {
  // Does not use mount, so the fixture's host stays null and its helpers are not usable here; the
  // host is looked up from the page instead, as app code would.
  auto app = tk::make<TavikApp>(ThemeData::create());
  tk::BuildContext* home = nullptr;
  app->home = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    home = &c;
    return tk::ColoredBox(QColor(250, 250, 250));
  });
  app->desktopBanners = false;
  tester.pumpWidget(app);
  tester.pump();
  ASSERT_TRUE(home);
  BannerHostState* found = BannerHost::maybeOf(*home);
  ASSERT_TRUE(found);
  // The root's desktop setting is handed on to the host it creates.
  EXPECT_FALSE(found->widget().isDesktop);
  found->show(QStringLiteral("Hello"));
  tester.pump();
  EXPECT_EQ(found->entries().size(), 1u);
  tester.pumpAndSettle();
}

}  // namespace
}  // namespace tavik
