// The app well: the letter it falls back to, and the live dot only on an open connection that
// asks for it, sized by the well and named for assistive technologies.
#include <gtest/gtest.h>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/ui/tracker_app_well.h"
#include "app/l10n/locale.h"
#include "tests/app/models/tracker_fixtures.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

TEST(TrackerWellLetter, ProcessThenTitleOneWholeCharacter) {
  struct Case {
    const char* name;
    QString process, host, ip, letter;
  };
  const QList<Case> cases{
      {"process first", "curl", "a.example", "", "C"},
      {"host without a process", "", "b.example", "10.0.0.1", "B"},
      {"address without a host", "", "", "10.0.0.1", "1"},
      {"a flag stays whole", "", QString::fromUtf8("\U0001F1EF\U0001F1F5.example"), "", QString::fromUtf8("\U0001F1EF\U0001F1F5")},
      {"nothing at all", "", "", "", ""},
  };
  for (const Case& c : cases) {
    TrackerInfo info = testing::connection("a");
    info.metadata.process = c.process;
    info.metadata.host = c.host;
    info.metadata.destinationIP = c.ip;
    EXPECT_EQ(trackerWellLetter(info), c.letter) << c.name;
  }
}

struct WellFixture : ::testing::Test {
  tk::ViewTester tester{QSizeF(200, 200)};
  ~WellFixture() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }

  // The live dot's box, none when the well shows no dot.
  std::optional<QRectF> dotOf(const TrackerInfo& info, double size, bool showsLiveDot) {
    auto well = tk::make<TrackerAppWell>(info, size, showsLiveDot);
    tester.pumpWidget(tk::make<AppLocalizationsScope>(Locale{"en", {}, {}}, appLocalizationsDelegates(),
                                                      tk::make<tk::Center>(well)));
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* dot = tree.findByLabel("Active");
    if (!dot) return std::nullopt;
    return dot->rect;
  }
};

TEST_F(WellFixture, TheLiveDotMarksOnlyAnOpenConnectionThatAsks) {
  TrackerInfo open = testing::connection("a");
  TrackerInfo closed = open;
  closed.closedAt = open.start;
  EXPECT_FALSE(dotOf(open, 32, false)) << "not asked";
  EXPECT_FALSE(dotOf(closed, 32, true)) << "a closed connection is not live";

  const std::optional<QRectF> large = dotOf(open, 32, true);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->size(), QSizeF(10, 10));
  // The well is centred in 200 × 200: its bottom end corner is at (116, 116).
  EXPECT_EQ(large->bottomRight(), QPointF(116, 116));

  const std::optional<QRectF> small = dotOf(open, 20, true);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSizeF(6, 6)) << "a well under 24 gets the small dot";
}

}  // namespace
}  // namespace ov
