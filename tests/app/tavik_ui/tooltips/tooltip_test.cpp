// The kit's tooltips as a user meets them: hovering and long-pressing buttons anywhere in the
// window, labels that gain a tooltip only while cut off, and the bubble's look.
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "../shapes/reference_image.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Mounts one widget at a time in an overlay under a theme, drives it with a simulated pointer and
// pumped time, and checks which tooltip parts exist and where they lie. Tests call show() first,
// then hover or press, then pump or settle() before measuring. A mounted RawTooltipState means
// that a tooltip is attached, while a _TooltipBox with the right message means that its bubble is
// showing. The last test skips the pointer and compares the bubble's picture with a stored
// reference.
class TooltipFixture : public ::testing::Test {
 protected:
  // `child` at `at` (its top left) in an overlay filling the window.
  void show(tk::WidgetRef child, QPointF at = {100, 100}, ThemeDataRef t = nullptr) {
    auto placed = tk::make<tk::Positioned>(child);
    placed->left = at.x();
    placed->top = at.y();
    auto page = std::make_shared<tk::OverlayEntry>([placed](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{placed});
    });
    // The new key on each call makes a second show() in one test mount a fresh overlay instead of
    // updating the earlier one.
    tester.pumpWidget(tk::make<Theme>(t ? t : theme, tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{page},
                                                                           std::make_shared<tk::UniqueKey>())));
  }
  tk::WidgetRef button(const QString& tip, tk::KeyRef key = nullptr) {
    auto b = tk::make<IconButton>([this] { ++presses; }, tk::make<tk::SizedBox>(24.0, 24.0), key);
    b->tooltip = tip;
    return b;
  }
  // The bubble's box (the `_TooltipBox` of `message`), or null while none shows.
  tk::RenderBox* bubble(const QString& message) const {
    tk::Element* e = tester.find([&](tk::Element& x) {
      auto* b = dynamic_cast<const _TooltipBox*>(&x.widget());
      return b && b->message == message;
    });
    return e ? dynamic_cast<tk::RenderBox*>(e->renderObject()) : nullptr;
  }
  // Maps the box's origin to the window but takes its size as laid out, so the result holds only
  // while no transform scales or turns the box.
  QRectF rectOf(tk::RenderBox* b) const { return {b->localToGlobal({}), b->size()}; }
  QPointF centreOf(const tk::KeyRef& key) const {
    tk::RenderBox* b = tester.renderBoxOf(key);
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  // Runs 20 frames of 16 ms, 320 ms in all, so that rebuilds that need a further frame and short
  // animations finish before anything is measured.
  void settle() {
    for (int i = 0; i < 20; ++i) tester.pump(16ms);
  }

  tk::ViewTester tester{QSizeF(400, 300)};
  ThemeDataRef theme = ThemeData::create();
  int presses = 0;
};

TEST_F(TooltipFixture, AnEmptyMessageAddsNothing) {
  show(tk::make<Tooltip>(QString(), tk::make<tk::SizedBox>(40.0, 40.0)));
  EXPECT_FALSE(tester.findState<tk::RawTooltipState>());
  show(button(QString()));
  EXPECT_FALSE(tester.findState<tk::RawTooltipState>());
}

TEST_F(TooltipFixture, HoveringAButtonShowsItsTooltipAtOnceAndHidesIt100msAfterLeaving) {
  const auto key = std::make_shared<tk::UniqueKey>();
  show(button("Refresh", key));
  tester.hover(centreOf(key));
  // No time passes in this pump, so a bubble found after it came without a hover delay.
  tester.pump();
  ASSERT_TRUE(bubble("Refresh"));
  settle();
  // Below the button by preference, centred on it.
  const QRectF r = rectOf(bubble("Refresh"));
  EXPECT_NEAR(r.center().x(), centreOf(key).x(), 0.5);
  EXPECT_GT(r.top(), centreOf(key).y());
  EXPECT_GE(r.height(), 24);

  // This point is clear of both the button and its bubble. The two pumps below add up to exactly
  // 100 ms, and settle() then gives the bubble time to disappear.
  tester.hover({390, 290});
  tester.pump(99ms);
  EXPECT_TRUE(bubble("Refresh"));
  tester.pump(1ms);
  settle();
  EXPECT_FALSE(bubble("Refresh"));
  EXPECT_EQ(presses, 0);
}

TEST_F(TooltipFixture, ALongPressShowsTheTooltipFor1500msAfterTheFingerLifts) {
  const auto key = std::make_shared<tk::UniqueKey>();
  show(button("Refresh", key));
  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  finger.down(centreOf(key));
  tester.pump(500ms);
  // The hold ends with the pump before; this extra frame lets the bubble be built while the finger
  // is still down.
  tester.pump(16ms);
  ASSERT_TRUE(bubble("Refresh"));
  finger.up();
  // The 1500 ms count from the lift, not from when the bubble appeared: it must still be there at
  // 1499.
  tester.pump(1499ms);
  EXPECT_TRUE(bubble("Refresh"));
  tester.pump(1ms);
  settle();
  EXPECT_FALSE(bubble("Refresh"));
  // The long press showed the tooltip instead of pressing the button.
  EXPECT_EQ(presses, 0);
}

struct EdgeCase {
  const char* name;
  QPointF at;  // the button's top left in a 400 by 300 window
  bool below;  // where the bubble goes
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface rather than TestWithParam because the fixture already derives from
// ::testing::Test, and a second such base would be ambiguous.
class TooltipNearEdges : public TooltipFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(TooltipNearEdges, TheBubbleStaysInsideTheWindowBesideItsButton) {
  const EdgeCase& c = GetParam();
  const auto key = std::make_shared<tk::UniqueKey>();
  show(button("A rather long tooltip message", key), c.at);
  tester.hover(centreOf(key));
  settle();
  tk::RenderBox* b = bubble("A rather long tooltip message");
  ASSERT_TRUE(b);
  const QRectF r = rectOf(b);
  // The 400 by 300 window less a margin of 10 on each side.
  EXPECT_TRUE(QRectF(10, 10, 380, 280).contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  // Comparing the bubble's top with the button's centre tells the two sides apart, since a bubble
  // above the button starts higher than that centre.
  EXPECT_EQ(r.top() > centreOf(key).y(), c.below);
}

// The positions suit a button 48 square: 352 + 48 = 400 and 252 + 48 = 300 put it flush with the
// far edges, and 176 + 24 = 200 centres it across. At the bottom no room is left below the button,
// so the bubble has to go above.
INSTANTIATE_TEST_SUITE_P(Window, TooltipNearEdges,
                         ::testing::Values(EdgeCase{"topLeft", {0, 0}, true}, EdgeCase{"topRight", {352, 0}, true},
                                           EdgeCase{"bottomLeft", {0, 252}, false}, EdgeCase{"bottomRight", {352, 252}, false},
                                           EdgeCase{"middle", {176, 126}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TooltipFixture, AButtonTellsAccessibilityItsTooltip) {
  show(button("Refresh"));
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  // Searches the whole tree depth first. It is a std::function captured by reference so that the
  // lambda can call itself. Nothing was hovered, so the hint must be there without a bubble.
  std::function<bool(const tk::SemanticsNode&)> has = [&](const tk::SemanticsNode& n) {
    if (n.hint == "Refresh") return true;
    return std::any_of(n.children.begin(), n.children.end(), has);
  };
  EXPECT_TRUE(has(tree));
}

// A one-line label of `width`, ending in an ellipsis when cut.
tk::WidgetRef label(double width, const QString& text = QStringLiteral("Connections and rules")) {
  return tk::make<tk::SizedBox>(width, 30.0, tk::make<TooltipLabel>(text, std::nullopt, 1));
}

TEST_F(TooltipFixture, ALabelGetsItsTooltipOnlyWhileCutOff) {
  show(label(300));
  settle();
  EXPECT_FALSE(tester.findState<tk::RawTooltipState>());

  show(label(40));
  // Cut off from the first paint: the tooltip follows in the next frame.
  EXPECT_FALSE(tester.findState<tk::RawTooltipState>());
  tester.pump(16ms);
  ASSERT_TRUE(tester.findState<tk::RawTooltipState>());
  // Above the label by preference.
  tester.hover({110, 115});
  settle();
  tk::RenderBox* b = bubble("Connections and rules");
  ASSERT_TRUE(b);
  // The label spans y from 100 to 130, so 115 is its middle, and a bubble ending higher than that
  // sits on the upper side.
  EXPECT_LT(rectOf(b).bottom(), 115);
}

TEST_F(TooltipFixture, WideningACutLabelTakesItsTooltipAway) {
  // The same label element throughout: only its width changes.
  auto width = std::make_shared<tk::ValueNotifier<double>>(40.0);
  show(tk::make<tk::ValueListenableBuilder<double>>(width, [](tk::BuildContext&, const double& w, tk::WidgetRef) {
    return label(w);
  }));
  settle();
  // This pointer is used again after each width change, so adding or removing the tooltip around
  // the text must not recreate the label's state.
  auto* state = tester.findState<_TooltipTextState>();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->cut());
  width->setValue(300);
  // The cut is found out in painting and acted on a frame later, so one frame would not be enough
  // here.
  settle();
  EXPECT_FALSE(state->cut());
  EXPECT_FALSE(tester.findState<tk::RawTooltipState>());
  width->setValue(40);
  settle();
  EXPECT_TRUE(state->cut());
}

TEST_F(TooltipFixture, AHoverTooltipCarriesItsMessageBeforeTheFirstHoverAndShowsOnIt) {
  auto target = tk::make<tk::SizedBox>(40.0, 40.0, tk::ColoredBox(Qt::gray));
  show(tk::make<HoverTooltip>("Latency", target));
  // The tooltip machinery is not mounted before a hover, yet the message must already be in the
  // semantics tree below.
  EXPECT_FALSE(tester.findState<tk::RawTooltipState>());
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  std::function<bool(const tk::SemanticsNode&)> has = [&](const tk::SemanticsNode& n) {
    if (n.hint == "Latency") return true;
    return std::any_of(n.children.begin(), n.children.end(), has);
  };
  EXPECT_TRUE(has(tree));

  tester.hover({120, 120});
  settle();
  // The one hover has to do both jobs, arming the widget and showing the bubble, with no second
  // pointer move.
  EXPECT_TRUE(tester.findState<_HoverTooltipState>()->armed());
  EXPECT_TRUE(bubble("Latency"));
}

TEST_F(TooltipFixture, ACardHeaderLabelThatIsCutOffOffersItsWholeText) {
  Info info{QStringLiteral("A card header far too long for its card"), std::nullopt};
  show(tk::make<tk::SizedBox>(160.0, std::nullopt, tk::make<InfoHeader>(info)));
  settle();
  EXPECT_TRUE(tester.findState<tk::RawTooltipState>());
  // Placed at the window's left edge because 390 wide from the default x of 100 would run past the
  // 400 of the window.
  show(tk::make<tk::SizedBox>(390.0, std::nullopt, tk::make<InfoHeader>(Info{QStringLiteral("Short"), std::nullopt})), {0, 0});
  settle();
  EXPECT_FALSE(tester.findState<tk::RawTooltipState>());
}

TEST_F(TooltipFixture, TheBubbleInALightAndADarkScheme) {
  const ThemeDataRef dark = ThemeData::create({.brightness = tk::Brightness::dark});
  QImage strip(200, 60, QImage::Format_ARGB32);
  strip.fill(QColor(128, 128, 128));
  for (const auto& [t, x] : {std::pair{theme, 0}, std::pair{dark, 100}}) {
    // The box is mounted directly, without a hover or an overlay, so no timing or placement
    // affects the picture.
    tester.pumpWidget(tk::make<Theme>(t, tk::ColoredBox(QColor(128, 128, 128), tk::make<tk::Center>(tk::make<_TooltipBox>("Tip")))));
    const QImage frame = tester.render();
    // The painter is scoped to one pass, so it has finished with the strip before the next one
    // opens and before the comparison.
    QPainter p(&strip);
    // The crop is centred on (200, 150), the middle of the window, where Center puts the bubble.
    // The theme of the fixture fills the left 100 pixels and the dark one the right.
    p.drawImage(QPointF(x, 0), frame.copy(QRect(150, 120, 100, 60)));
  }
  expectMatchesReference(strip, "tooltip_bubbles");
}

}  // namespace
}  // namespace tavik
