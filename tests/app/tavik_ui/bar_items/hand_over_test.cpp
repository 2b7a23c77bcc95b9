#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Card pages whose one action sits in the top right corner, its glyph marked; `drop` moves a
// page's action down by a fraction of a pixel.
class HandOverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh tree each time: new keys for the overlay and the navigator.
    navKey = tk::makeGlobalKey();
    auto entry = std::make_shared<tk::OverlayEntry>(
        [this](tk::BuildContext&) -> tk::WidgetRef {
          return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page(Glyphs::sidebar(0), 0, keys[0])}, navKey);
        },
        true);
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({}), tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{entry}, std::make_shared<tk::UniqueKey>())));
    tester.pumpAndSettle();
  }
  tk::RouteRef page(ov::Glyph glyph, double drop, tk::KeyRef key) {
    return std::make_shared<CardPageRoute>([glyph, drop, key](tk::BuildContext&) -> tk::WidgetRef {
      auto icon = tk::make<GlyphIcon>(glyph, std::nullopt, 24.0);
      return tk::make<tk::Align>(tk::Alignment::topRight(),
                                 tk::make<tk::Padding>(tk::EdgeInsets{0, 8 + drop, 8, 0},
                                                       tk::make<BarItemPresence>(_PresenceKind::item, tk::make<BarItemGlyph>(icon), key)));
    });
  }
  // Pushes a page and runs the frame in which its action starts to spring in: the pairing pass
  // follows that frame.
  void push(ov::Glyph glyph, double drop, int index) {
    nav().push(page(std::move(glyph), drop, keys[size_t(index)]));
    tester.pump();
  }
  _BarItemPresenceState& state(int index) { return *static_cast<_BarItemPresenceState*>(tester.findByKey(keys[size_t(index)])->stateBase()); }
  tk::NavigatorState& nav() { return *static_cast<tk::NavigatorState*>(navKey->currentStateBase()); }

  tk::ViewTester tester{QSizeF(400, 300)};
  tk::GlobalKeyRef navKey = tk::makeGlobalKey();
  std::vector<tk::KeyRef> keys{tk::valueKey("first"), tk::valueKey("second"), tk::valueKey("third")};
};

TEST_F(HandOverFixture, AnActionArrivingWhereAnEqualOneLeavesTakesItsSlotOverAtOnce) {
  struct Case {
    const char* name;
    bool sameGlyph;
    double drop;
    bool pairs;
  };
  for (const Case& c : std::vector<Case>{{"same glyph", true, 0, true},
                                        {"other glyph", false, 0, true},
                                        {"0.4 px apart", true, 0.4, true},
                                        {"0.5 px apart", true, 0.5, false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    push(c.sameGlyph ? Glyphs::sidebar(0) : Glyphs::sidebar(1), c.drop, 1);
    tester.pump(16ms);
    if (!c.pairs) {
      // They cross-fade: the new one springs in while the old one springs out.
      EXPECT_TRUE(state(1).isAnimating());
      EXPECT_LT(state(1).presence(), 0.5);
      EXPECT_GT(state(0).presence(), 0.5);
      EXPECT_EQ(state(1).swapFrom(), nullptr);
      continue;
    }
    EXPECT_EQ(state(1).presence(), 1);
    EXPECT_FALSE(state(1).isAnimating());
    EXPECT_EQ(state(0).presence(), 0);
    EXPECT_FALSE(state(0).isAnimating());
    EXPECT_EQ(state(1).isSwapping(), !c.sameGlyph);
    EXPECT_EQ(state(1).isPulsing(), !c.sameGlyph);
    EXPECT_EQ(state(1).swapFrom() != nullptr, !c.sameGlyph);
    if (c.sameGlyph) continue;
    // The glyph swaps over the presence spring; the pulse runs its 900 ms.
    tester.pump(450ms);
    EXPECT_TRUE(state(1).isPulsing());
    tester.pump(500ms);
    EXPECT_FALSE(state(1).isPulsing());
    EXPECT_EQ(state(1).pulse(), 1);
    tester.pumpAndSettle();
    EXPECT_EQ(state(1).swap(), 1);
    EXPECT_EQ(state(1).swapFrom(), nullptr);
    EXPECT_FALSE(state(1).lifted()) << "back in its slot once every motion has ended";
  }
}

TEST_F(HandOverFixture, ASecondPushDuringASwapCarriesTheSwapOn) {
  push(Glyphs::sidebar(1), 0, 1);
  for (int i = 0; i < 6; ++i) tester.pump(16ms);
  ASSERT_TRUE(state(1).isSwapping());
  const double swap = state(1).swap(), pulse = state(1).pulse();
  ASSERT_GT(pulse, 0);
  push(Glyphs::sidebar(0.5), 0, 2);
  EXPECT_NEAR(state(2).swap(), 1 - swap, 1e-9);
  EXPECT_NEAR(state(2).pulse(), pulse, 1e-9);
  EXPECT_EQ(state(1).presence(), 0);
  EXPECT_FALSE(state(1).isSwapping()) << "the handed-over swap ends at once";
  EXPECT_EQ(state(1).swapFrom(), nullptr);
}

TEST_F(HandOverFixture, ChromeOtherThanActionsNeverPairs) {
  const tk::KeyRef titleKey = tk::valueKey("pushed title");
  nav().push(std::make_shared<CardPageRoute>([titleKey](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<tk::Align>(tk::Alignment::topRight(),
                               tk::make<tk::Padding>(tk::EdgeInsets{0, 8, 8, 0},
                                                     tk::make<BarItemPresence>(_PresenceKind::title,
                                                                               tk::make<BarItemGlyph>(tk::make<GlyphIcon>(Glyphs::sidebar(0), std::nullopt, 24.0)),
                                                                               titleKey)));
  }));
  tester.pump();
  tester.pump(16ms);
  EXPECT_GT(state(0).presence(), 0.5) << "the covered action fades on its own spring";
  EXPECT_TRUE(state(0).isAnimating());
}

}  // namespace
}  // namespace tavik
