/*
 * Checks how cards and press regions turn their settings, theme and input into colours, sizes,
 * focus moves and callbacks. The tests share the press fixture: they pump a widget tree, find
 * widgets or states in it, and compare the values passed down or the picture drawn. Fades run on a
 * manual clock, so a test first pumps a frame to take in new input and then pumps the time that
 * should pass. The presses counter in the fixture shows whether a pressable really fired. The last
 * tests cover the focus ring and pressables that change parent.
 */
#include "press_fixture.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "toolkit/widgets/text.h"

namespace tavik {
namespace {

using CardTest = PressFixture;

// The expected colours are read from the PressSurface and DefaultTextStyle the card builds, not
// from pixels. Without a callback only the content fades to 38 %; the fill stays surfaceBright.
// Selected without accentSelected changes neither colour.
TEST_F(CardTest, FillAndContentColoursByState) {
  const ColorScheme& s = theme->colorScheme;
  struct Case {
    bool callback, inert, error, selected, accent;
    QColor fill, text;
  } cases[] = {
      {false, false, false, false, false, s.surfaceBright, ColorExtension::opacity38(s.onSurface)},
      {true, true, false, false, false, s.surfaceBright, s.onSurfaceVariant},  // inert keeps the colours
      {true, false, true, true, true, s.errorContainer, s.onErrorContainer},   // error wins over selected
      {true, false, false, true, true, s.primary, s.onPrimary},
      {true, false, false, true, false, s.surfaceBright, s.onSurfaceVariant},
  };
  for (const Case& c : cases) {
    auto card = tk::make<Card>(tk::make<tk::SizedBox>(10, 10));
    // Leaving onPressed unset is what gives the first case its faded content; the inert case sets
    // it, so inert alone is tested there.
    if (c.callback) card->onPressed = [] {};
    card->inert = c.inert;
    card->error = c.error;
    card->selected = c.selected;
    card->accentSelected = c.accent;
    pump(card);
    auto* surface = tester.findWidget<PressSurface>();
    ASSERT_NE(surface, nullptr);
    const auto& w = static_cast<const PressSurface&>(surface->widget());
    EXPECT_EQ(w.color, c.fill);
    auto* text = tester.findWidget<tk::DefaultTextStyle>();
    EXPECT_EQ(static_cast<const tk::DefaultTextStyle&>(text->widget()).style.color, c.text);
  }
}

TEST_F(CardTest, NestedCardsStepUpOneLevelEachUntilInset) {
  const ColorScheme& s = theme->colorScheme;
  tk::WidgetRef inner = tk::make<tk::SizedBox>(4, 4);
  // Wraps from the inside out, so the card made last is the outermost. Four cards are one more
  // than the distinct levels, which shows that a card inside an inset one stays inset.
  for (int i = 0; i < 4; ++i) inner = tk::make<Card>(inner);
  pump(inner);
  // An exact typeid match leaves out subclasses of PressSurface, which a dynamic_cast would also
  // find.
  auto surfaces = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(PressSurface); });
  ASSERT_EQ(surfaces.size(), 4u);
  const QColor expected[] = {SurfaceLevelExt::colorOf(SurfaceLevel::card, s), SurfaceLevelExt::colorOf(SurfaceLevel::block, s),
                             SurfaceLevelExt::colorOf(SurfaceLevel::inset, s), SurfaceLevelExt::colorOf(SurfaceLevel::inset, s)};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<const PressSurface&>(surfaces[i]->widget()).color, expected[i]) << i;
}

TEST_F(CardTest, DensityAdjustsPaddingMinimumAndTapTarget) {
  // Each density step is worth 4 pixels on the minimum and the tap target: at -2 the minimum is 64
  // - 8 by 40 - 8, or 56 by 32, and the target 48 - 8 = 40. Padding follows at top and bottom, 10
  // - 8 = 2, but its sides only grow: they stay 10 at -2 and become 14 at +1.
  struct Case {
    VisualDensity density;
    tk::EdgeInsets padding;
    QSizeF minimum, tapTarget;
  } cases[] = {
      {{0, 0}, {10, 10, 10, 10}, {64, 40}, {48, 48}},
      {{-1, -1}, {10, 6, 10, 6}, {60, 36}, {44, 44}},
      {{-2, -2}, {10, 2, 10, 2}, {56, 32}, {40, 40}},
      {{1, 1}, {14, 14, 14, 14}, {68, 44}, {52, 52}},
  };
  for (const Case& c : cases) {
    theme = ThemeData::create({.tapTargetSize = TapTargetSize::padded, .visualDensity = c.density});
    auto card = tk::make<Card>(tk::make<tk::SizedBox>(1, 1));
    card->padding = tk::EdgeInsets{10, 10, 10, 10};
    pump(card);
    const auto& w = static_cast<const PressSurface&>(tester.findWidget<PressSurface>()->widget());
    EXPECT_EQ(w.padding, c.padding);
    EXPECT_EQ(QSizeF(w.minimum.minWidth, w.minimum.minHeight), c.minimum);
    EXPECT_EQ(w.tapTarget, c.tapTarget);
  }
  // Top and bottom never go below zero; the desktop theme has no extra tap target.
  theme = ThemeData::create({.visualDensity = VisualDensity{-2, -2}});
  // This card keeps its default padding, and the 8 pixels that density -2 takes off must leave 0
  // rather than a negative inset.
  pump(tk::make<Card>(tk::make<tk::SizedBox>(1, 1)));
  const auto& w = static_cast<const PressSurface&>(tester.findWidget<PressSurface>()->widget());
  EXPECT_EQ(w.padding, (tk::EdgeInsets{0, 0, 0, 0}));
  EXPECT_EQ(w.tapTarget, QSizeF(0, 0));
}

TEST_F(CardTest, ArrowRightEntersATrailingActionOutOfTraversal) {
  tk::FocusNode trailing;
  // Out of traversal, the node is passed over by Tab, so focus stops on the card first and only
  // the right arrow can lead on to the action.
  trailing.setSkipTraversal(true);
  auto action = tk::make<tk::Focus>(tk::make<tk::SizedBox>(10, 10), &trailing);
  auto card = tk::make<Card>(action);
  card->onPressed = [] {};
  card->entersActionOnRight = true;
  pump(card);
  press(Qt::Key_Tab);
  ASSERT_FALSE(trailing.hasPrimaryFocus());
  press(Qt::Key_Right);
  EXPECT_TRUE(trailing.hasPrimaryFocus());
  press(Qt::Key_Right);
  EXPECT_TRUE(trailing.hasPrimaryFocus()) << "the action itself is out of traversal: nothing moves";
  pump(tk::make<tk::SizedBox>(1, 1));  // the node outlives its widget
}

// ---- press region

TEST(StateOverlayTest, PressWinsOverFocusWhichWinsOverHover) {
  using S = tk::WidgetState;
  // The overlay's first flag turns on the hover colour and the second the press colour; focus
  // shows even with both off. With {true, false}, a pressed and hovered region therefore falls
  // back to the hover colour 0x0A000000. Colours are written alpha first.
  struct Case {
    StateOverlay overlay;
    tk::WidgetStates states;
    tk::Brightness brightness;
    std::optional<QRgb> colour;
  } cases[] = {
      {{true, true}, {S::pressed, S::focused, S::hovered}, tk::Brightness::dark, 0x40CCCCCC},
      {{true, true}, {S::pressed}, tk::Brightness::light, 0x66BCBCBC},
      {{true, false}, {S::pressed, S::hovered}, tk::Brightness::light, 0x0A000000},
      {{true, false}, {S::focused, S::hovered}, tk::Brightness::dark, 0x1FFFFFFF},
      {{false, false}, {S::focused}, tk::Brightness::light, 0x1F000000},
      {{false, false}, {S::hovered}, tk::Brightness::light, std::nullopt},
      {{true, false}, {S::hovered}, tk::Brightness::dark, 0x0AFFFFFF},
  };
  for (const Case& c : cases) {
    const auto got = c.overlay.resolveFor(c.states, c.brightness);
    ASSERT_EQ(got.has_value(), c.colour.has_value());
    if (got) {
      EXPECT_EQ(got->rgba(), *c.colour);
    }
  }
}

class PressRegionTest : public PressFixture {
 protected:
  // The overlay used here reacts to hover but not to press. With withOverlay false the region
  // keeps its default stateOverlay.
  std::shared_ptr<PressRegion> region(bool withOverlay = true) {
    auto r = tk::make<PressRegion>(tk::make<tk::SizedBox>(100, 40), surfaceKey);
    r->onPressed = [this] { ++presses; };
    if (withOverlay) r->stateOverlay = StateOverlay{true, false};
    return r;
  }
  PressRegionState* regionState() { return tester.findState<PressRegionState>(); }
  // Reads the laid-out box, so a region must have been pumped before this is called.
  QPointF middle() {
    auto* box = tester.renderBoxOf(surfaceKey);
    return box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2));
  }
};

TEST_F(PressRegionTest, HoverFadesInAndOutOver50Ms) {
  pump(region());
  tk::PointerTester mouse(tester);
  mouse.hover(middle());
  tester.pump();
  // Halfway through the fade the alpha must lie strictly between 0 and 0x0A. The next 30 ms bring
  // the total to 55, just past the end.
  tester.pump(25ms);
  const QColor half = regionState()->overlayShown();
  EXPECT_GT(half.alpha(), 0);
  EXPECT_LT(half.alpha(), 0x0A);
  tester.pump(30ms);
  EXPECT_EQ(regionState()->overlayShown().rgba(), 0x0A000000u);
  mouse.hover(QPointF(1, 1));
  tester.pump();
  tester.pump(60ms);
  EXPECT_EQ(regionState()->overlayShown().alpha(), 0);
}

TEST_F(PressRegionTest, HoverColourAppliesOnlyToHoverAlone) {
  auto r = region();
  r->hoverColor = QColor(255, 0, 0, 40);
  pump(r);
  tk::PointerTester mouse(tester);
  mouse.hover(middle());
  tester.pump();
  // Reads the target colour rather than the one shown, so the test needn't wait for the fade. The
  // pointer stays over the region when Tab adds focus, so both states hold at the next check.
  EXPECT_EQ(regionState()->overlayTarget(tk::Brightness::light), r->hoverColor);
  press(Qt::Key_Tab);
  EXPECT_EQ(regionState()->overlayTarget(tk::Brightness::light)->rgba(), 0x1F000000u) << "focus wins";
  press(Qt::Key_Return);
  EXPECT_EQ(presses, 1);
}

TEST_F(PressRegionTest, WithoutAnOverlayStateChangesDoNotRebuild) {
  pump(region(false));
  // Taken after the first build, so only rebuilds caused by the hover and the tap would raise it.
  // The press count shows that the input did arrive.
  const int builds = regionState()->builds;
  tk::PointerTester mouse(tester);
  mouse.hover(middle());
  mouse.tap(middle());
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(regionState()->builds, builds);
}

TEST_F(PressRegionTest, WithoutOnPressedItNeverEntersThePressedState) {
  auto r = region();
  // The helper always sets a callback, so it is cleared before the region is pumped.
  r->onPressed = nullptr;
  std::vector<bool> changes;
  r->onPressedChange = [&](bool on) { changes.push_back(on); };
  pump(r);
  tk::PointerTester mouse(tester);
  mouse.tap(middle());
  tester.pumpAndSettle();
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(regionState()->states().contains(tk::WidgetState::pressed));
}

// ---- focus ring

TEST_F(PressFixture, FocusRingShowsWhileFocusIsBelowAndIgnoresRepeatedReports) {
  tk::FocusNode a, b;
  auto ring = tk::make<FocusRing>(AppShape::all(8), true,
                                  tk::make<tk::Column>(std::vector<tk::WidgetRef>{
                                      tk::make<tk::Focus>(tk::make<tk::SizedBox>(20, 20), &a),
                                      tk::make<tk::Focus>(tk::make<tk::SizedBox>(20, 20), &b)}));
  pump(ring);
  auto* st = tester.findState<FocusRingState>();
  // The deep copy keeps the unfocused picture apart from later renders; it is compared again once
  // focus has left.
  const QImage before = tester.render().copy();
  a.requestFocus();
  tester.pump();
  EXPECT_TRUE(st->focused);
  EXPECT_NE(tester.render(), before) << "the ring is drawn";
  const int builds = st->builds;
  b.requestFocus();
  tester.pump();
  EXPECT_EQ(st->builds, builds) << "focus moving inside the ring rebuilds nothing";
  // Repeats a report the state already holds, which must not cause a rebuild either.
  st->handleFocusChange(true);
  EXPECT_EQ(st->builds, builds);
  b.unfocus();
  tester.pump();
  EXPECT_FALSE(st->focused);
  EXPECT_EQ(tester.render(), before);
  // Takes the Focus widgets out of the tree while the nodes a and b, locals of this test, still
  // exist.
  pump(tk::make<tk::SizedBox>(1, 1));
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

// A pressable moved to another parent by its global key (a menu row handed from one card to the
// next) keeps its state and is not pressed by the move.
TEST_F(PressFixture, MovingAPressableByItsGlobalKeyPressesNothing) {
  struct Kind {
    const char* name;
    std::function<tk::WidgetRef(tk::KeyRef, std::function<void()>)> make;
  };
  const std::vector<Kind> kinds{
      {"press surface",
       [](tk::KeyRef key, std::function<void()> onPressed) -> tk::WidgetRef {
         auto s = tk::make<PressSurface>(tk::make<tk::SizedBox>(40.0, 20.0), key);
         s->onPressed = std::move(onPressed);
         return s;
       }},
      {"press region",
       [](tk::KeyRef key, std::function<void()> onPressed) -> tk::WidgetRef {
         auto r = tk::make<PressRegion>(tk::make<tk::SizedBox>(40.0, 20.0), key);
         r->onPressed = std::move(onPressed);
         return r;
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // The counter is shared by both kinds, so it starts afresh for each.
    presses = 0;
    auto key = tk::makeGlobalKey();
    // Each call makes a new widget with the same global key. The second pump changes both the
    // parent type and the slot in the row, from Padding in the first to Center in the second, so
    // only the key can link the two.
    auto pressable = [&] { return kind.make(key, [this] { ++presses; }); };
    pump(tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Padding>(tk::EdgeInsets::all(1), pressable()),
                                                      tk::make<tk::SizedBox>(10.0, 10.0)}));
    pump(tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(10.0, 10.0),
                                                      tk::make<tk::Center>(pressable())}));
    // Settling gives a press set off late by the move time to show up before the count is checked.
    tester.pumpAndSettle();
    EXPECT_EQ(presses, 0);
  }
}

}  // namespace
}  // namespace tavik
