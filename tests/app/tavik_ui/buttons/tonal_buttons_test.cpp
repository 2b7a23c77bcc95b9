// Tonal buttons and their theme, the tonal group's hover mark, and connected buttons.
#include "button_fixture.h"

#include "app/tavik_ui/buttons/connected_button.h"
#include "app/tavik_ui/buttons/tonal_group.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "toolkit/widgets/directionality.h"

namespace tavik {
namespace {

using TonalButtonTest = ControlFixture;

// The tests below lean on these numbers: a bar button is 44 square with a 24 glyph, a section
// button is 36 high, and a compact glyph is 20.
TEST(TonalButtonSizeTest, ExtentsGlyphsAndNames) {
  struct Case {
    TonalButtonSize size;
    double extent, glyph;
    const char* name;
  } cases[] = {{TonalButtonSize::bar, 44, 24, "TonalButtonSize.bar"},
               {TonalButtonSize::docked, 48, 24, "TonalButtonSize.docked"},
               {TonalButtonSize::section, 36, 20, "TonalButtonSize.section"},
               {TonalButtonSize::compact, 32, 20, "TonalButtonSize.compact"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TonalButtonSizeExt::extentOf(c.size), c.extent);
    EXPECT_EQ(TonalButtonSizeExt::glyphSizeOf(c.size), c.glyph);
    EXPECT_EQ(TonalButtonSizeExt::toString(c.size), QString::fromLatin1(c.name));
  }
}

// The icon button of each look: its fill, its ring and what glassOf says below.
TEST_F(TonalButtonTest, TheThemeLooksByWhereTheButtonsStand) {
  // The fill a tonal button paints for itself. It is expected only when the button stands neither
  // on a tonal surface nor on glass; in the other cases the button stays transparent.
  const QColor raised = SurfaceLevelExt::colorOf(SurfaceLevel::card, theme->colorScheme);
  // onTonalSurface is decided first. With it set, glass changes nothing, neither the ring nor what
  // glassOf reports; without it, glass removes the fill and makes the ring stand off.
  struct Case {
    bool onTonalSurface, glass;
    QColor fill;
    bool ringStandsOff, glassBelow;
  } cases[] = {
      {false, false, raised, false, false},
      {true, false, QColor(0, 0, 0, 0), false, false},
      {true, true, QColor(0, 0, 0, 0), false, false},  // a tonal surface ignores glass
      {false, true, QColor(0, 0, 0, 0), true, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is expected, so the check also fails if the builder never
    // runs.
    bool glassBelow = !c.glassBelow;
    // glassOf needs a context below the theme, and the builder supplies one right where the button
    // is built.
    auto probe = tk::make<tk::Builder>([&](tk::BuildContext& ctx) -> tk::WidgetRef {
      glassBelow = TonalButtonTheme::glassOf(ctx);
      return tk::make<IconButton>(count, tk::make<tk::SizedBox>(20, 20));
    });
    pump(tk::make<TonalButtonTheme>(c.onTonalSurface, c.glass, TonalButtonSize::bar, probe));
    EXPECT_EQ(surface().color, c.fill);
    EXPECT_EQ(surface().ringStandsOff, c.ringStandsOff);
    EXPECT_EQ(surface().look, PressLook::none);
    EXPECT_EQ(render().surfaceRect().size(), QSizeF(44, 44));
    EXPECT_EQ(surface().iconSize, 24);
    EXPECT_EQ(glassBelow, c.glassBelow);
  }
}

// The same outer style is put on all four kinds. The tonal theme sets its own for icon and filled,
// and lets text and outlined through unchanged.
TEST_F(TonalButtonTest, TheThemeReplacesIconAndFilledStylesAndPassesTheOthers) {
  ButtonStyle outer;
  outer.iconSize = 40;
  outer.padding = tk::EdgeInsets::all(1);
  ButtonThemeData above;
  above.icon = above.filled = above.text = above.outlined = outer;
  ButtonThemeData seen;
  // Copies out the theme as a descendant sees it, since it can be read only through a context
  // inside the tree.
  auto probe = tk::make<tk::Builder>([&](tk::BuildContext& ctx) -> tk::WidgetRef {
    seen = ButtonTheme::of(ctx);
    return tk::make<tk::SizedBox>(1, 1);
  });
  pump(tk::make<ButtonTheme>(above, tk::make<TonalButtonTheme>(false, false, TonalButtonSize::compact, probe)));
  EXPECT_EQ(seen.text, outer);
  EXPECT_EQ(seen.outlined, outer);
  ASSERT_TRUE(seen.icon && seen.filled);
  // 20 is the compact glyph size, where the outer style asked for 40.
  EXPECT_EQ(seen.icon->iconSize, 20) << "replaced, not merged";
  // The outer padding of 1 is gone as well: the tonal filled style has 14 at the sides and none
  // above or below.
  EXPECT_EQ(seen.filled->padding, tk::EdgeInsetsGeometry(tk::EdgeInsets::symmetric(14, 0)));
}

// Two layers are checked apart. The button inside is transparent and only dims its label, while
// the capsule is a separate Surface around it that keeps the card colour although the button is
// disabled.
TEST_F(TonalButtonTest, ADisabledTonalButtonKeepsItsCapsuleAndDimsItsLabel) {
  pump(tk::make<TonalButton>(TonalButtonSize::section, QStringLiteral("Add"), nullptr));
  EXPECT_EQ(surface().foregroundColor, alpha(theme->colorScheme.onSurface, 0.38));
  EXPECT_EQ(surface().color, QColor(0, 0, 0, 0)) << "the button on its tonal surface";
  // The search returns the element, so the colour has to be read from the widget it holds.
  auto* capsule = tester.findWidget<Surface>();
  ASSERT_TRUE(capsule);
  EXPECT_EQ(static_cast<const Surface&>(capsule->widget()).color, SurfaceLevelExt::colorOf(SurfaceLevel::card, theme->colorScheme));
  EXPECT_EQ(render().surfaceRect().height(), 36);
  tk::PointerTester mouse(tester);
  mouse.tap(centreOf());
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findState<_StyledButtonState>()->states().contains(tk::WidgetState::pressed));
}

// ---- hover mark

class HoverMarkTest : public ControlFixture {
 protected:
  // One icon button per entry, with a null callback for false. Calling it again with as many
  // entries updates the mounted group and keeps its state, which the release test below depends
  // on.
  void pumpGroup(std::vector<bool> enabled) {
    std::vector<tk::WidgetRef> buttons;
    for (bool on : enabled) buttons.push_back(tk::make<IconButton>(on ? count : nullptr, tk::make<tk::SizedBox>(20, 20)));
    pump(tk::make<TonalButtonGroup>(TonalButtonSize::bar, buttons));
  }
  // Read afresh from the group's state on each call; null when the group has no mark.
  _HoverMark* mark() { return tester.findState<_TonalButtonGroupState>()->mark(); }
};

TEST_F(HoverMarkTest, ASingleButtonHasNoMark) {
  pumpGroup({true});
  EXPECT_FALSE(mark());
  EXPECT_FALSE(tester.findWidget<_HoverSlot>());
}

// Follows one mark through its life: it appears in place, slides to a neighbour, fades over a
// disabled button and appears in place again. The order matters, because whether it slides depends
// on where it was last seen.
TEST_F(HoverMarkTest, TheMarkSlidesBetweenNeighboursAndShowsInPlaceAfterFading) {
  pumpGroup({true, true, false});
  ASSERT_TRUE(mark());
  tester.hover(centreOf(0));
  tester.pump();
  // A slide of 1 means it has arrived. On the first entry there is no earlier place to come from,
  // so only the fade runs.
  EXPECT_EQ(mark()->slide->value(), 1) << "the first entry shows in place";
  tester.pumpAndSettle();
  EXPECT_NEAR(mark()->fade->value(), 1, 0.01);
  ASSERT_TRUE(mark()->last);
  // Copied, because last changes as the mark slides and is cleared once it has faded.
  const QRectF first = *mark()->last;
  // The slot is 44 by 44, so the mark is 36 high and 40 wide, 2 less on each side.
  EXPECT_EQ(first.height(), 44 - 8) << "deflated by 4 vertically";
  EXPECT_EQ(first.width(), 44 - 4);

  tester.hover(centreOf(1));  // straight to the neighbour: the mark is still visible
  tester.pump();
  // One pump starts the slide and 16 ms more put the mark strictly between the two buttons, which
  // tells a slide from a jump.
  tester.pump(16ms);
  ASSERT_TRUE(mark()->last);
  EXPECT_GT(mark()->last->left(), first.left());
  EXPECT_LT(mark()->last->left(), first.left() + 44) << "on its way";
  tester.pumpAndSettle();
  // The slots touch, so the neighbour's mark lies exactly one extent of 44 further on.
  EXPECT_NEAR(mark()->last->left(), first.left() + 44, 0.5);

  tester.hover(centreOf(2));  // disabled: the mark leaves and fades where it was
  tester.pumpAndSettle();
  // Three things end here: no button holds the mark, it has faded out, and its last place is
  // forgotten. The last of these is why the next entry doesn't slide.
  EXPECT_FALSE(mark()->slot);
  EXPECT_LT(mark()->fade->value(), 0.01);
  EXPECT_FALSE(mark()->last);

  tester.hover(centreOf(0));
  tester.pump();
  EXPECT_FALSE(mark()->from) << "faded out: no slide";
  EXPECT_EQ(mark()->slide->value(), 1);
  tester.hover(QPointF(1, 1));
  tester.pumpAndSettle();
}

TEST_F(HoverMarkTest, AButtonThatBecomesDisabledReleasesTheMarkAndTouchNeverTakesIt) {
  pumpGroup({true, true});
  tester.hover(centreOf(0));
  tester.pumpAndSettle();
  ASSERT_TRUE(mark()->slot);
  // The pointer stays where it is and nothing settles before the check: the rebuild alone must
  // release the mark, without waiting for a pointer event.
  pumpGroup({false, true});
  EXPECT_FALSE(mark()->slot);
  tester.hover(QPointF(1, 1));
  tester.pumpAndSettle();

  tk::PointerTester touch(tester, tk::PointerDeviceKind::touch);
  touch.down(centreOf(1));
  tester.pump();
  // Checked while the finger is still down, the only moment a touch could have claimed the mark.
  EXPECT_FALSE(mark()->slot);
  touch.up();
  tester.pumpAndSettle();
}

// ---- connected buttons

class ConnectedButtonTest : public ControlFixture {
 protected:
  // The selection belongs to the caller: a tap only adds to changes, and the bar shows another
  // segment as selected when this is called again with a new value. The box fixes the width at 360
  // and leaves the height to the bar.
  void pumpBar(int selected, int count, tk::TextDirection direction = tk::TextDirection::ltr) {
    std::vector<std::pair<int, QString>> segments;
    for (int i = 0; i < count; ++i) segments.push_back({i, QStringLiteral("Segment %1").arg(i)});
    auto bar = tk::make<ConnectedButtonBar<int>>(segments, selected, [this](const int& v) { changes.push_back(v); });
    pump(tk::make<tk::Directionality>(direction, tk::make<tk::SizedBox>(360, std::nullopt, bar)));
  }
  // Collects the states in tree order, so the index is the segment's number in either text
  // direction. The pointers stay good over further pumpBar calls with the same count, since the
  // states are kept.
  std::vector<ConnectedButtonState*> buttons() {
    std::vector<ConnectedButtonState*> out;
    for (tk::Element* e : tester.findAll([](tk::Element& e) { return dynamic_cast<ConnectedButtonState*>(e.stateBase()); }))
      out.push_back(static_cast<ConnectedButtonState*>(e->stateBase()));
    return out;
  }
  // In global coordinates, so the result can be compared between buttons and handed to the pointer
  // as it is.
  QRectF rectOf(ConnectedButtonState* b) {
    auto* box = dynamic_cast<tk::RenderBox*>(b->context().findRenderObject());
    return QRectF(box->localToGlobal(QPointF()), box->size());
  }
  std::vector<int> changes;
};

TEST_F(ConnectedButtonTest, SelectingAnotherSegmentRoundsItOver240MsAndTheSelectedOneIsInert) {
  pumpBar(0, 3);
  auto b = buttons();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(rectOf(b[0]).height(), 44);
  EXPECT_EQ(rectOf(b[1]).left() - rectOf(b[0]).right(), 3);
  tk::PointerTester mouse(tester);
  mouse.tap(rectOf(b[0]).center());
  tester.pumpAndSettle();
  EXPECT_TRUE(changes.empty()) << "the selected segment";
  mouse.tap(rectOf(b[2]).center());
  tester.pumpAndSettle();
  // Holds just the 2, which also shows that the earlier tap on segment 0 was not reported late.
  EXPECT_EQ(changes, std::vector<int>{2});

  // The tap alone moved nothing; this rebuild with 2 selected starts the animation.
  pumpBar(2, 3);
  // Half of the 240 ms. The bounds are loose so that they don't depend on the exact easing, and
  // only show that both segments are under way.
  tester.pump(120ms);
  EXPECT_GT(b[2]->selection(), 0.3);
  EXPECT_LT(b[2]->selection(), 1);
  EXPECT_LT(b[0]->selection(), 0.7);
  // 250 ms in all, just past the end, so the values can be compared exactly.
  tester.pump(130ms);
  EXPECT_EQ(b[2]->selection(), 1);
  EXPECT_EQ(b[0]->selection(), 0);

  tk::MediaQueryData data = tester.mediaData();
  data.disableAnimations = true;
  tester.setMediaData(data);
  pumpBar(1, 3);
  tester.pump();
  EXPECT_EQ(b[1]->selection(), 1) << "at once without animations";
}

TEST_F(ConnectedButtonTest, RightToLeftPutsTheFirstSegmentOnTheRight) {
  pumpBar(0, 2, tk::TextDirection::rtl);
  auto b = buttons();
  EXPECT_GT(rectOf(b[0]).left(), rectOf(b[1]).left());
}

// The raised child is none at first, then the last button pressed, and it stays so after the
// release. The gap is 3 wide, so a tap 1.5 past a button's right edge hits its middle and belongs
// to neither neighbour.
TEST_F(ConnectedButtonTest, ThePressedButtonIsPaintedAboveItsNeighboursUntilAnotherIsPressed) {
  pumpBar(0, 3);
  auto* row = dynamic_cast<_RenderRaisedRow*>(tester.findWidget<_RaisedRow>()->renderObject());
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->raised());
  auto b = buttons();
  tk::PointerTester mouse(tester);
  mouse.tap(rectOf(b[1]).center());
  tester.pumpAndSettle();
  EXPECT_EQ(row->raised(), row->children()[1]);
  // A press in the gap between two buttons changes nothing.
  mouse.tap(QPointF(rectOf(b[1]).right() + 1.5, rectOf(b[1]).center().y()));
  tester.pumpAndSettle();
  EXPECT_EQ(row->raised(), row->children()[1]);
  mouse.tap(rectOf(b[2]).center());
  tester.pumpAndSettle();
  EXPECT_EQ(row->raised(), row->children()[2]);
}

}  // namespace
}  // namespace tavik
