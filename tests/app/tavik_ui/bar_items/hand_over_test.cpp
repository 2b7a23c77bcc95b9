#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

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
    tk::WidgetRef root = tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{entry}, std::make_shared<tk::UniqueKey>());
    if (glass) root = tk::make<LiquidGlassScope>(true, *glass, root);
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({}), root));
    tester.pumpAndSettle();
  }
  // The blurs in the content of item `index`.
  std::vector<double> blurs(int index) {
    std::vector<double> out;
    std::function<void(tk::Element&)> visit = [&](tk::Element& e) {
      if (const auto* f = dynamic_cast<const tk::Filtered*>(&e.widget())) out.push_back(f->blurSigma);
      e.visitChildren(visit);
    };
    visit(*tester.findByKey(keys[size_t(index)]));
    return out;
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

  std::optional<LiquidGlassQuality> glass;  // no glass scope when none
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

TEST_F(HandOverFixture, OnlyAtUltraGlassAreAbsentGlyphsBlurred) {
  struct Case {
    const char* name;
    std::optional<LiquidGlassQuality> glass;
    bool blurs;
  };
  for (const Case& c : std::vector<Case>{{"no glass", std::nullopt, false},
                                        {"standard", LiquidGlassQuality::standard, false},
                                        {"ultra", LiquidGlassQuality::ultra, true}}) {
    SCOPED_TRACE(c.name);
    glass = c.glass;
    SetUp();
    EXPECT_TRUE(blurs(0).empty()) << "a present glyph is sharp";
    // A swap: the glyph going out blurs as it goes, the one coming in sharpens.
    push(Glyphs::sidebar(1), 0, 1);
    for (int i = 0; i < 5; ++i) tester.pump(16ms);
    ASSERT_TRUE(state(1).isSwapping());
    const double swap = state(1).swap();
    std::vector<double> seen = blurs(1);
    std::sort(seen.begin(), seen.end());
    if (c.blurs) {
      const double in = 10 * (1 - swap), out = 10 * swap;
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_NEAR(seen[0], std::min(in, out), 1e-9);
      EXPECT_NEAR(seen[1], std::max(in, out), 1e-9);
    } else {
      EXPECT_TRUE(seen.empty());
    }
    tester.pumpAndSettle();
    EXPECT_TRUE(blurs(1).empty()) << "sharp again once the swap is over";
    // A cross-fade (the slots 0.5 px apart): the arriving glyph sharpens with its presence.
    SetUp();
    push(Glyphs::sidebar(1), 0.5, 1);
    for (int i = 0; i < 5; ++i) tester.pump(16ms);
    ASSERT_TRUE(state(1).isAnimating());
    seen = blurs(1);
    if (c.blurs) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NEAR(seen[0], std::clamp(10 * (1 - state(1).presence()), 0.0, 10.0), 1e-9);
      EXPECT_GT(seen[0], 0);
    } else {
      EXPECT_TRUE(seen.empty());
    }
    tester.pumpAndSettle();
  }
}

// Three quarters into a swap at ultra glass: the new glyph, still soft, grows in over the old
// one, shrunk, faint and blurred.
TEST_F(HandOverFixture, TheSwappingGlyphsMidwayAtUltraGlass) {
  glass = LiquidGlassQuality::ultra;
  SetUp();
  push(Glyphs::sidebar(1), 0, 1);
  for (int i = 0; i < 10; ++i) tester.pump(16ms);
  ASSERT_TRUE(state(1).isSwapping());
  expectMatchesReference(tester.render().copy(320, 0, 80, 56), "glyph_swap_ultra");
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
