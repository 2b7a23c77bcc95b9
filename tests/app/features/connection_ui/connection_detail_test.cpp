// The connection detail on fixed connections: the tab frame keeps its choice within the tabs it
// has, the information tab's columns by width and its failure first, the timeline's time labels
// and running status, the header's close action, and pictures of the main states.
#include "app/features/connection/ui/connection_detail.h"
#include "app/features/connection/ui/detail_tabs.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "tests/app/features/connection_ui/detail_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov::testing {
namespace {

// An open connection with every timing step filled in. Tests change a copy for their case:
// resetting the timing, adding a failure or setting closedAt.
TrackerInfo timed(const QString& id) {
  TrackerInfo info = connection(id);
  info.metadata.destinationIP = QStringLiteral("127.0.0.1");
  info.metadata.destinationPort = QStringLiteral("8080");
  info.metadata.sourceIP = QStringLiteral("127.0.0.1");
  info.metadata.sourcePort = QStringLiteral("50123");
  info.metadata.process = QStringLiteral("curl");
  info.download = 2048;
  info.upload = 512;
  ConnectionTiming timing;
  timing.accepted = info.start;
  // These steps are microseconds and must not run backwards: 1200, 1500, 40000, 41000. With them
  // the timeline reads "Handshake 40 ms".
  timing.routed = 1200;
  timing.dialStart = 1500;
  timing.connected = 40'000;
  timing.dialEnd = 41'000;
  info.timing = timing;
  return info;
}

struct ConnectionDetailTest : DetailViewFixture {
  // The default actions hold no close handler, so a detail shown without actions has no close
  // button in its header.
  void showDetail(const TrackerInfo& info, TrackerMenuActions actions = {}, tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<TrackerClock>(tk::make<TrackerMenuScope>(actions, tk::make<TrackerInfoDetailView>(info, true))), brightness);
  }
};

TEST_F(ConnectionDetailTest, TheShownTabStaysWithinTheTabsTheFrameHas) {
  auto tabsOf = [](int n) {
    std::vector<DetailTabs::Tab> tabs;
    for (int i = 0; i < n; ++i)
      tabs.emplace_back(QStringLiteral("Tab %1").arg(i), [i](tk::BuildContext&) -> tk::WidgetRef {
        return tk::make<tk::Text>(QStringLiteral("content %1").arg(i));
      });
    return tabs;
  };
  // Narrow: segments share the width; wide: sized to their labels in a scroll view.
  for (const double width : {420.0, 900.0}) {
    resize(QSizeF(width, 600));
    // The tab count changes through a notifier so that the mounted DetailTabs keeps its state.
    // Showing a new page would start again from the initial index and prove nothing about the kept
    // choice.
    auto count = std::make_shared<tk::ValueNotifier<int>>(3);
    show(tk::make<tk::ValueListenableBuilder<int>>(count, [tabsOf](tk::BuildContext&, const int& n, const tk::WidgetRef&) -> tk::WidgetRef {
      return tk::make<DetailTabs>(tabsOf(n), tk::make<tk::Text>(QStringLiteral("header")), 0);
    }));
    EXPECT_TRUE(shows(u"content 0"_qs)) << width << ": the initial index";
    const std::optional<QPointF> last = textAt(u"Tab 2"_qs);
    ASSERT_TRUE(last);
    EXPECT_LT(last->x(), width) << "every segment on screen";
    ASSERT_TRUE(tapButton(u"Tab 2"_qs)) << labels().toStdString();
    EXPECT_TRUE(shows(u"content 2"_qs));
    // Index 2 was chosen and only 0 and 1 remain, so the frame must fall back to 1, the last tab,
    // and not to the initial 0.
    count->setValue(2);
    tester.pumpAndSettle();
    EXPECT_TRUE(shows(u"content 1"_qs)) << width << ": index 2 of two tabs shows the last: " << labels().toStdString();
    EXPECT_FALSE(shows(u"content 0"_qs));
  }
}

TEST_F(ConnectionDetailTest, TheInfoTabTakesTwoColumnsFrom760AndPutsAFailureFirst) {
  TrackerInfo failed = timed("f");
  failed.failure = ConnectionFailure{ConnectionFailureKind::refused, QStringLiteral("connect: connection refused")};
  failed.closedAt = atSeconds(1);
  struct Case {
    double width;
    bool twoColumns;
  } cases[] = {{759, false}, {760, true}};
  for (const Case& c : cases) {
    resize(QSizeF(c.width, 1000));
    show(tk::make<TrackerClock>(tk::make<TrackerInfoTab>(failed)));
    const auto failedHeader = textAt(u"Failed"_qs), path = textAt(u"Path"_qs), address = textAt(u"Address"_qs);
    ASSERT_TRUE(failedHeader && path && address) << labels().toStdString();
    EXPECT_LT(failedHeader->y(), path->y()) << c.width << ": the failure comes first";
    EXPECT_TRUE(shows(u"connect: connection refused"_qs));
    if (c.twoColumns) {
      // A third of the width, about 253 of 760, is more than an indent could explain, so address
      // has to stand in another column. Level tops then show that both columns start at the same
      // height.
      EXPECT_GT(address->x(), path->x() + c.width / 3) << c.width << ": address in the right column";
      EXPECT_NEAR(address->y(), path->y(), 1.0);
    } else {
      EXPECT_GT(address->y(), path->y()) << c.width << ": address below";
    }
  }
}

TEST_F(ConnectionDetailTest, TimelineLabelsTimesOnlyWithTimingAndRunsTheOpenStatus) {
  TrackerInfo untimed = timed("u");
  // Only the timing is dropped. The start time stays, so the running status can still be worked
  // out while the time labels have nothing to show.
  untimed.timing.reset();
  showDetail(untimed);
  EXPECT_FALSE(shows(u"Now"_qs)) << "no timing, no time labels at all";
  EXPECT_TRUE(shows(u"Active 0:05"_qs)) << labels().toStdString();

  showDetail(timed("t"));
  EXPECT_TRUE(shows(u"Now"_qs)) << labels().toStdString();
  EXPECT_TRUE(shows(u"Handshake 40 ms"_qs)) << labels().toStdString();
  // The same detail stays mounted while the clock moves: it opened at 0:05, and two more seconds
  // must give 0:07 without showing it again.
  clock.advance(std::chrono::seconds(2));
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Active 0:07"_qs)) << "the status follows the clock: " << labels().toStdString();
}

TEST_F(ConnectionDetailTest, TheHeaderOffersCloseOnlyForAnOpenConnectionOfAPageThatCloses) {
  QList<QString> closed;
  TrackerMenuActions closing;
  // Records the id, which lets the end of the test tell which of the cases really reached the
  // handler.
  closing.close = [&](const TrackerInfo& info) { closed.append(info.id); };
  TrackerInfo ended = timed("e");
  ended.closedAt = atSeconds(3);
  struct Case {
    const char* name;
    TrackerInfo info;
    TrackerMenuActions actions;
    bool offered;
  } cases[] = {
      {"open, the page closes", timed("o"), closing, true},
      {"open, nothing to close with", timed("n"), {}, false},
      {"closed already", ended, closing, false},
  };
  for (const Case& c : cases) {
    showDetail(c.info, c.actions);
    // tapButton both looks for the button and presses it, so the comparison covers whether close
    // is offered and the press feeds closed. Only the first case may add an id, hence the single
    // "o" expected after the loop.
    EXPECT_EQ(tapButton(u"Close connection"_qs), c.offered) << c.name;
    EXPECT_TRUE(hasButton(u"More"_qs)) << c.name << ": the detail menu button";
  }
  EXPECT_EQ(closed, (QList<QString>{u"o"_qs}));
}

TEST_F(ConnectionDetailTest, Pictures) {
  TrackerInfo info = timed("pic");
  for (const auto& [brightness, name] : {std::pair{tk::Brightness::light, "connection_detail_light"},
                                         std::pair{tk::Brightness::dark, "connection_detail_dark"}}) {
    // No actions are passed, so the reference pictures show the header without its close button.
    showDetail(info, {}, brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

}  // namespace
}  // namespace ov::testing
