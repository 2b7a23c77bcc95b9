// Button styles: plain colours made state colours, merging level by level, and what the styled
// button resolves through its three levels (own style, theme style, defaults).
#include "button_fixture.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/shapes/motion.h"

namespace tavik {
namespace {

// Enabled is not a state of its own: it is the empty set, the absence of disabled.
const tk::WidgetStates kEnabled{}, kDisabled{tk::WidgetState::disabled};

// Runs the four combinations of a given or missing colour and disabled colour. A state colour
// exists as soon as one of the two is given, and a state whose colour is missing resolves to
// nullopt instead of borrowing the other one.
TEST(ButtonStyleTest, FromTurnsColoursIntoEnabledAndDisabledRules) {
  struct Case {
    std::optional<QColor> colour, disabled;
    bool present;
    std::optional<QColor> enabledValue, disabledValue;
  } cases[] = {
      {std::nullopt, std::nullopt, false, {}, {}},
      {Qt::red, std::nullopt, true, Qt::red, std::nullopt},  // disabled left to the next level
      {Qt::red, Qt::gray, true, Qt::red, Qt::gray},
      {std::nullopt, Qt::gray, true, std::nullopt, Qt::gray},
  };
  for (const Case& c : cases) {
    // The same pair goes in as foreground and as background, so one table covers both fields.
    const ButtonStyle s = ButtonStyle::from(c.colour, {.backgroundColor = c.colour, .disabledBackgroundColor = c.disabled,
                                                       .disabledForegroundColor = c.disabled});
    // These must stop the test on failure, because the resolve calls below dereference both
    // fields.
    ASSERT_EQ(bool(s.foregroundColor), c.present);
    ASSERT_EQ(bool(s.backgroundColor), c.present);
    // Options that were not passed stay unset, which is what lets a later merge fill them from
    // another level.
    EXPECT_FALSE(s.overlayColor);
    EXPECT_FALSE(s.side);
    EXPECT_FALSE(s.maximumSize);
    if (!c.present) continue;
    EXPECT_EQ(s.foregroundColor->resolve(kEnabled), c.enabledValue);
    EXPECT_EQ(s.foregroundColor->resolve(kDisabled), c.disabledValue);
    EXPECT_EQ(s.backgroundColor->resolve(kDisabled), c.disabledValue);
  }
}

// The receiver wins where both styles have a value: padding is 3 in own and 9 in theme, and the
// merge gives 3. Icon size, press look, ring and foreground are unset in own, so they come from
// theme.
TEST(ButtonStyleTest, MergeKeepsTheReceiversFieldsAndFillsTheRest) {
  ButtonStyle own;
  own.padding = tk::EdgeInsets::all(3);
  ButtonStyle theme = ButtonStyle::from(Qt::red, {.iconSize = 30, .pressLook = PressLook::ink, .ringStandsOff = true});
  theme.padding = tk::EdgeInsets::all(9);
  const ButtonStyle m = own.merge(theme);
  EXPECT_EQ(m.padding, tk::EdgeInsetsGeometry(tk::EdgeInsets::all(3)));
  EXPECT_EQ(m.iconSize, 30);
  EXPECT_EQ(m.pressLook, PressLook::ink);
  EXPECT_EQ(m.ringStandsOff, true);
  EXPECT_EQ(m.foregroundColor, theme.foregroundColor) << "the same state colour object";
  // Merging with no style at all gives the receiver back unchanged.
  EXPECT_EQ(own.merge(std::nullopt), own);
}

using StyledButtonTest = ControlFixture;

// The colour levels: a disabled button resolves with disabled in its states, and an own style
// without a disabled colour leaves that state to the theme style and then to the defaults.
TEST_F(StyledButtonTest, StateColoursFallThroughTheLevels) {
  const ColorScheme& scheme = theme->colorScheme;
  // The own style is red and the theme style blue in each case, so a blue result would mean that
  // the theme had beaten the button's own style. Red covers the enabled state only, which is why
  // the two disabled cases go on to the theme and, when that has no disabled colour either, to the
  // defaults.
  struct Case {
    bool enabled;
    bool themeDisabledColour;
    QColor foreground;
  } cases[] = {
      {true, false, Qt::red},
      {false, true, Qt::darkGray},                       // the theme's disabled colour
      {false, false, alpha(scheme.onSurface, 0.38)},     // the filled defaults
  };
  for (const Case& c : cases) {
    ButtonThemeData data;
    data.filled = ButtonStyle::from(Qt::blue, {.disabledForegroundColor = c.themeDisabledColour ? std::optional<QColor>(Qt::darkGray) : std::nullopt});
    auto button = tk::make<FilledButton>(c.enabled ? count : nullptr, tk::make<tk::SizedBox>(20, 10));
    button->style = ButtonStyle::from(Qt::red);
    pump(tk::make<ButtonTheme>(data, button));
    EXPECT_EQ(surface().foregroundColor, c.foreground);
    // Neither style sets a background, so the fill comes from the defaults in both states,
    // whatever the foreground resolved to.
    EXPECT_EQ(surface().color, c.enabled ? scheme.primary : alpha(scheme.onSurface, 0.12));
  }
}

// Three levels meet in one button: padding from its own style, foreground and minimum size from
// the theme style, and the press look from the defaults.
TEST_F(StyledButtonTest, AnOwnPaddingKeepsEverythingElseFromTheThemeAndDefaults) {
  ButtonThemeData data;
  data.text = ButtonStyle::from(Qt::green, {.minimumSize = QSizeF(100, 50)});
  auto button = tk::make<TextButton>(count, tk::make<tk::SizedBox>(20, 10, nullptr, tk::valueKey("label")));
  ButtonStyle own;
  own.padding = tk::EdgeInsets::all(5);
  button->style = own;
  // A zero density leaves the 100 by 50 minimum as it is; a compact one would take 8 off each
  // dimension, as the density test below shows. The theme has to be set before the pump that
  // builds with it.
  theme = ThemeData::create({.visualDensity = VisualDensity{}});
  pump(tk::make<ButtonTheme>(data, button));
  EXPECT_EQ(surface().foregroundColor, QColor(Qt::green));
  EXPECT_EQ(surface().minimum.minWidth, 100);
  EXPECT_EQ(surface().minimum.minHeight, 50);
  EXPECT_EQ(surface().look, PressLook::tint) << "from the defaults";
  // The label with its padding needs 20 + 2 * 5 = 30 by 10 + 2 * 5 = 20, less than the minimum in
  // both directions, so the minimum decides the size.
  EXPECT_EQ(render().surfaceRect().size(), QSizeF(100, 50));
  // The label stays centred in the larger surface.
  EXPECT_EQ(rectIn(tk::valueKey("label")).center(), QPointF(50, 25));
}

// Desktop density and shrink-wrapped targets against the touch defaults.
TEST_F(StyledButtonTest, DensityAndTapTargetShapeTheSurface) {
  // Compact density takes 8 off the 64 by 40 minimum, giving 56 by 32. labelTop counts from the
  // top of the surface and not of the hit box: the 10 high label sits at (32 - 10) / 2 = 11 and
  // (40 - 10) / 2 = 15, where the 48 high box would have given 19.
  struct Case {
    VisualDensity density;
    TapTargetSize target;
    QSizeF surface, box;
    double labelTop;  // the text button's vertical padding after the density
  } cases[] = {
      {VisualDensity::compact(), TapTargetSize::shrinkWrap, QSizeF(56, 32), QSizeF(56, 32), 11},  // padding 8 - 8 = 0, centred
      {VisualDensity{}, TapTargetSize::padded, QSizeF(64, 40), QSizeF(64, 48), 15},
  };
  for (const Case& c : cases) {
    theme = ThemeData::create({.tapTargetSize = c.target, .visualDensity = c.density});
    pump(tk::make<TextButton>(count, tk::make<tk::SizedBox>(20, 10, nullptr, tk::valueKey("label"))));
    EXPECT_EQ(render().surfaceRect().size(), c.surface);
    EXPECT_EQ(render().size(), c.box) << "the hit area reaches 48 only with padded targets";
    EXPECT_EQ(rectIn(tk::valueKey("label")).top(), c.labelTop);
  }
  // A padded icon button is hit over 48 by 48 around its 40 by 40 surface.
  theme = ThemeData::create({.tapTargetSize = TapTargetSize::padded});
  pump(tk::make<IconButton>(count, tk::make<tk::SizedBox>(24, 24)));
  EXPECT_EQ(render().size(), QSizeF(48, 48));
  tk::PointerTester mouse(tester);
  // The 40 by 40 surface starts (48 - 40) / 2 = 4 in from the edges of the target, so (2, 2) falls
  // in the margin around it.
  mouse.tap(render().localToGlobal(QPointF(2, 2)));
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1) << "a tap outside the surface but inside the target";
}

// An infinite dimension in fixedSize means "not fixed". The height of 36 becomes both minimum and
// maximum, while the width keeps its ordinary minimum of 56 and stays unbounded above.
TEST_F(StyledButtonTest, AFixedSizeTightensOnlyItsFiniteDimensions) {
  auto button = tk::make<FilledButton>(count, tk::make<tk::SizedBox>(20, 10));
  ButtonStyle own;
  own.fixedSize = QSizeF(tk::kInfinity, 36);
  button->style = own;
  pump(button);
  EXPECT_EQ(surface().minimum.minHeight, 36);
  EXPECT_EQ(surface().minimum.maxHeight, 36);
  EXPECT_EQ(surface().minimum.minWidth, 56);
  EXPECT_EQ(surface().minimum.maxWidth, tk::kInfinity);
}

TEST_F(StyledButtonTest, AVisibleHoverOverlayTurnsOffTheSurfacesOwnHoverTint) {
  // The line is drawn at any alpha at all: a fully transparent overlay counts as none and keeps
  // the surface's own tint, while an alpha of 1 out of 255 is enough to replace it.
  struct Case {
    QColor hoveredOverlay;
    bool ownTint;
  } cases[] = {{QColor(0, 0, 0, 0), true}, {QColor(255, 0, 0, 1), false}};
  for (const Case& c : cases) {
    auto button = tk::make<OutlinedButton>(count, tk::make<tk::SizedBox>(20, 10));
    ButtonStyle own;
    // Only hovered is mapped, so at rest the overlay resolves to nothing and the outlined button
    // keeps its transparent fill.
    own.overlayColor = ButtonStateColor::fromMap({{tk::WidgetState::hovered, c.hoveredOverlay}});
    button->style = own;
    pump(button);
    EXPECT_EQ(surface().showsHover, c.ownTint) << "not hovered, and still decided by the hovered overlay";
    EXPECT_EQ(surface().color, QColor(0, 0, 0, 0)) << "an overlay that resolves to nothing leaves the fill";
    tester.hover(centreOf());
    tester.pump();
    EXPECT_EQ(surface().showsHover, c.ownTint);
    // A visible overlay is blended over the transparent fill when the button is hovered; an
    // invisible one leaves the fill untouched.
    const QColor expected = c.hoveredOverlay.alpha() ? alphaBlend(c.hoveredOverlay, QColor(0, 0, 0, 0)) : QColor(0, 0, 0, 0);
    EXPECT_EQ(surface().color, expected);
    // Takes the pointer off the button so that the next case, which uses the same tester, starts
    // unhovered.
    tester.hover(QPointF(1, 1));
    tester.pump();
  }
}

// Press, hover, focus, disabled and key activation through the testers, for every kind.
TEST_F(StyledButtonTest, EveryKindIsPressedHoveredFocusedAndActivatedByKeys) {
  using Make = std::function<tk::WidgetRef(std::function<void()>)>;
  // Each entry builds its kind from a callback, so the loop can make the same button twice: with
  // the counter, and with null for the disabled half.
  const std::pair<const char*, Make> kinds[] = {
      {"icon", [](auto f) { return tk::make<IconButton>(f, tk::make<tk::SizedBox>(24, 24)); }},
      {"filled", [](auto f) { return tk::make<FilledButton>(f, tk::make<tk::SizedBox>(30, 14)); }},
      {"outlined", [](auto f) { return tk::make<OutlinedButton>(f, tk::make<tk::SizedBox>(30, 14)); }},
      {"text", [](auto f) { return tk::make<TextButton>(f, tk::make<tk::SizedBox>(30, 14)); }},
  };
  for (const auto& [name, make] : kinds) {
    SCOPED_TRACE(name);
    // Restarted for each kind, so the counts below read the same for all: 1 after the tap, 3 after
    // Return and Space, and still 3 once the button is disabled.
    presses = 0;
    pump(make(count));
    auto* state = tester.findState<_StyledButtonState>();
    ASSERT_TRUE(state);
    tk::PointerTester mouse(tester);
    tester.hover(centreOf());
    tester.pump();
    EXPECT_TRUE(state->states().contains(tk::WidgetState::hovered));
    mouse.down(centreOf());
    // The pressed state has to be read between down and up, since it is gone again after the
    // release.
    tester.pump();
    EXPECT_TRUE(state->states().contains(tk::WidgetState::pressed));
    mouse.up();
    tester.pumpAndSettle();
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(state->states().contains(tk::WidgetState::pressed));

    // With nothing focused, Tab lands on the only button there is. The focus came from a key, so
    // the ring is shown too.
    key(Qt::Key_Tab);
    EXPECT_TRUE(state->states().contains(tk::WidgetState::focused));
    EXPECT_EQ(card().side.width, 2) << "the ring after a key moved focus";
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    tester.pumpAndSettle();
    EXPECT_EQ(presses, 3);
    // Gives up focus while the button is still mounted, so that the disabled half starts with
    // nothing focused.
    tk::FocusManager::instance().primaryFocus()->unfocus();
    tester.pump();

    // Swapping in a plain box first unmounts the button. The disabled one then gets a state of its
    // own instead of updating the old one, which is why the state is looked up again below.
    pump(tk::make<tk::SizedBox>(1, 1));
    pump(make(nullptr));
    state = tester.findState<_StyledButtonState>();
    EXPECT_TRUE(state->states().contains(tk::WidgetState::disabled));
    mouse.tap(centreOf());
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    tester.pumpAndSettle();
    EXPECT_EQ(presses, 3) << "a disabled button takes no tap, focus or key";
    EXPECT_FALSE(state->states().contains(tk::WidgetState::focused));
    // Moves the pointer away and clears the tree, so the next kind starts with neither hover nor
    // an old state.
    tester.hover(QPointF(1, 1));
    pump(tk::make<tk::SizedBox>(1, 1));
  }
}

}  // namespace
}  // namespace tavik
