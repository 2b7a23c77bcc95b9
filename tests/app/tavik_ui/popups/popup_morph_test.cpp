// How a popup grows out of its anchor and folds back into it: the shapes at given times, the
// route's motion on the manual clock, the menu's cards, and a picture strip.
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/popups/popup_morph.h"
#include "tests/app/tavik_ui/popups/anchor_page_fixture.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "../shapes/reference_image.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;
namespace pm = popup_morph;

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 0.05) {
  EXPECT_NEAR(actual.left(), expected.left(), tolerance);
  EXPECT_NEAR(actual.top(), expected.top(), tolerance);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// ---- the motion's shapes

TEST(PopupMorphMotion, SpringsAndPulse) {
  EXPECT_EQ(pm::openAt(0), 0);
  EXPECT_NEAR(pm::openAt(2), 1, 1e-6);
  EXPECT_GT(pm::openAt(0.2), 1) << "the opening overshoots toward the popup";
  EXPECT_EQ(pm::cornersAt(0), 1);
  EXPECT_NEAR(pm::cornersAt(2), 0, 1e-6);
  EXPECT_NEAR(pm::dropletAt(2), 1, 1e-6);
  EXPECT_GT(pm::dropletAt(0.41), 1) << "the droplet overshoots its anchor";
  struct Case {
    double x, peak, k, expected;
  };
  for (const Case& c : {Case{0, 0.098, 3.3, 0}, Case{-1, 0.098, 3.3, 0}, Case{0.098, 0.098, 3.3, 1}, Case{0.072, 0.072, 2.4, 1},
                        Case{0.049, 0.098, 3.3, std::pow(0.5, 3.3) * std::exp(0.5 * 3.3)}}) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(pm::pulse(c.x, c.peak, c.k), c.expected, 1e-9);
  }
  EXPECT_LT(pm::pulse(0.6, 0.098, 3.3), 0.01) << "and dies away";
}

TEST(PopupMorphMotion, AnOpeningStartsAsAPillOfTheAnchorAndEndsAsTheBox) {
  const QRectF anchor(300, 20, 80, 32), box(200, 12, 200, 300);
  for (const bool snapshot : {false, true}) {
    SCOPED_TRACE(snapshot ? "snapshot" : "none");
    const pm::Opening start = pm::opening(anchor, box, 0, snapshot);
    // 0.59 of the anchor's short side off each dimension, fully round, on the anchor's centre.
    expectRect(start.body, QRectF(anchor.center() - QPointF(61.12 / 2, 13.12 / 2), QSizeF(61.12, 13.12)));
    EXPECT_NEAR(start.radius, 13.12 / 2, 1e-6);
    EXPECT_EQ(start.drop.has_value(), snapshot);
    if (snapshot) expectRect(*start.drop, anchor);
    const pm::Opening end = pm::opening(anchor, box, 3, snapshot);
    expectRect(end.body, box, 1e-3);
    EXPECT_NEAR(end.radius, 24, 1e-3) << "settles to min(height / 2, 24)";
    if (snapshot) {
      // A quarter of the anchor's size, a quarter of the way to the box's centre, clamped into
      // the box deflated by 0.125 × 80 + 36.
      const QPointF quarter = anchor.center() + (box.center() - anchor.center()) / 4;
      const QPointF target(std::clamp(quarter.x(), 246.0, 354.0), std::clamp(quarter.y(), 58.0, 266.0));
      expectRect(*end.drop, QRectF(target - QPointF(10, 4), QSizeF(20, 8)), 1e-3);
    }
  }
  // The kick toward the popup's side exists only with a snapshot, and is largest at 98 ms.
  const QRectF body = pm::opening(anchor, box, 0.098, true).body, plain = pm::opening(anchor, box, 0.098, false).body;
  const double dy = box.center().y() - anchor.center().y();
  EXPECT_NEAR(body.center().y() - plain.center().y(), 23 + dy * 0.124, 1e-6);
  // Too small a box to hold the drop's target region: the drop heads for the box's centre.
  const pm::Opening small = pm::opening(anchor, QRectF(250, 30, 60, 60), 3, true);
  EXPECT_NEAR(small.drop->center().x(), 280, 1e-3);
  EXPECT_NEAR(small.drop->center().y(), 60, 1e-3);
}

TEST(PopupMorphMotion, ABareSourcesDropIsLargerAndItsSnapshotSitsInside) {
  const QRectF anchor(10, 10, 100, 20);
  const QRectF drop = pm::dropAnchorOf(anchor, true);
  expectRect(drop, QRectF(-2, 4, 124, 32));
  expectRect(pm::dropAnchorOf(anchor, false), anchor);
  // The glyph keeps the anchor's share of the drop.
  expectRect(pm::glyphIn(drop, anchor, drop), anchor);
  expectRect(pm::glyphIn(QRectF(0, 0, 62, 16), anchor, drop), QRectF(6, 3, 50, 10));
  EXPECT_EQ(pm::beyondRound(QRectF(0, 0, 80, 32)), QSizeF(48, 0));
  EXPECT_EQ(pm::beyondRound(QRectF(0, 0, 10, 30)), QSizeF(0, 20));
}

TEST(PopupMorphMotion, TheReturnCollapsesIntoTheAnchorOnTheDropletsTimeline) {
  const QRectF anchor(300, 20, 80, 32), card(200, 12, 200, 300);
  struct Case {
    double x;
    double bridge, content, merge;
  };
  // The bridge widens over 50 ms, holds, and thins to nothing between 300 and 450 ms; the
  // content is gone after 100 ms.
  for (const Case& c : {Case{0, 0, 1, 0}, Case{0.025, 14, -1, 0}, Case{0.05, 28, -1, 0}, Case{0.1, 28, 0, 0}, Case{0.3, 28, 0, 0},
                        Case{0.375, 14, 0, 0.5}, Case{0.45, 0, 0, 1}, Case{0.5, 0, 0, 1}}) {
    SCOPED_TRACE(c.x);
    const pm::Return r = pm::returning(anchor, card, std::nullopt, c.x);
    EXPECT_NEAR(r.bridge, c.bridge, 1e-6);
    EXPECT_NEAR(r.merge, c.merge, 1e-6);
    if (c.content >= 0) {
      EXPECT_NEAR(r.content, c.content, 1e-6);
    }
  }
  const pm::Return first = pm::returning(anchor, card, std::nullopt, 0);
  expectRect(first.body, card);
  EXPECT_NEAR(first.radius, 24, 1e-9);
  EXPECT_NEAR(first.sourceOpacity, 0.2, 1e-9);
  expectRect(first.drop, QRectF(anchor.center() + (card.center() - anchor.center()) / 4 - QPointF(10, 4), QSizeF(20, 8)));
  // At rest after 500 ms: the drop is the anchor, the body a pill of 41 % of its short side.
  const pm::Return last = pm::returning(anchor, card, std::nullopt, 0.5);
  expectRect(last.drop, anchor, 1e-6);
  EXPECT_NEAR(last.body.center().x(), anchor.center().x(), 1e-6);
  EXPECT_NEAR(last.body.center().y(), anchor.center().y(), 1e-6);
  EXPECT_NEAR(last.body.height(), 0.41 * 32 * 200 / 300, 1e-6);
  EXPECT_NEAR(last.body.width(), 0.41 * 32 * 200 / 300 + 48, 1e-6);
  EXPECT_NEAR(last.glass, 0, 1e-9);
  EXPECT_NEAR(last.sourceOpacity, 1, 1e-9);
  // Closed while still opening: the return starts from the shapes of that moment, the content
  // at its reduced opacity.
  const pm::Opening mid = pm::opening(anchor, card, 0.05, true);
  const pm::Return early = pm::returning(anchor, card, 0.05, 0);
  expectRect(early.body, mid.body, 1e-9);
  expectRect(early.drop, *mid.drop, 1e-9);
  EXPECT_NEAR(early.radius, mid.radius, 1e-9);
  EXPECT_NEAR(early.content, std::clamp(mid.a, 0.0, 1.0), 1e-9);
  EXPECT_LT(early.content, 0.9);
}

// ---- the route on the manual clock

class MorphFixture : public AnchorPageFixture {
 protected:
  MorphFixture() : AnchorPageFixture(QSizeF(400, 320)) {}

  // A page with a blue anchor whose popup is `popup` (a menu of two rows without one).
  void show(tk::RoutePageBuilder popup = nullptr) {
    if (!popup) popup = [this](tk::BuildContext&) -> tk::WidgetRef { return tk::make<PopupMenu>(items); };
    auto trigger = [](std::function<void()> open) -> tk::WidgetRef {
      auto region = tk::make<PressRegion>(tk::make<tk::SizedBox>(80.0, 32.0, tk::ColoredBox(QColor(30, 90, 220))));
      region->onPressed = open;
      return region;
    };
    auto anchor = tk::make<PopupAnchor>(trigger, popup, PopupPlacement::overAnchorEnd, anchorKey);
    showPage(tk::ColoredBox(QColor(235, 235, 235)), anchor);
  }
  PopupAnchorState* anchor() const { return tester.findState<PopupAnchorState>(); }
  RenderPopupMorph* morph() const {
    tk::Element* e = tester.find([](tk::Element& el) { return dynamic_cast<const PopupMorph*>(&el.widget()) != nullptr; });
    return e ? static_cast<RenderPopupMorph*>(e->renderObject()) : nullptr;
  }
  std::vector<RenderPopupMenuCard*> cards() const {
    std::vector<RenderPopupMenuCard*> out;
    for (tk::Element* e : tester.findAll([](tk::Element& el) { return dynamic_cast<const PopupMenuCard*>(&el.widget()) != nullptr; }))
      out.push_back(static_cast<RenderPopupMenuCard*>(e->renderObject()));
    return out;
  }
  // How many pixels of the rendered view differ from the page's grey outside the anchor.
  int popupPixels() {
    const QImage shot = tester.render().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 60; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2)
        if (shot.pixel(x, y) != qRgb(235, 235, 235)) ++n;
    return n;
  }

  static PopupMenuItem item(const char* label) {
    PopupMenuItem i;
    i.label = QString::fromUtf8(label);
    i.onTap = [] {};
    return i;
  }

  std::vector<PopupMenuItem> items{item("Copy"), item("Rename")};
};

TEST_F(MorphFixture, AnAnchoredPopupWaitsForItsSnapshotThenHidesTheTrigger) {
  show();
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  ASSERT_TRUE(popup());
  ASSERT_TRUE(popup()->sourceImage);
  // The frame that pushed the route drew nothing of the popup: there was no snapshot yet.
  EXPECT_TRUE(popup()->sourceImage->value().isNull() || popupPixels() == 0);
  tester.pump();
  EXPECT_FALSE(popup()->sourceImage->value().isNull()) << "captured after the first frame";
  EXPECT_EQ(popup()->sourceImage->value().size(), QSize(80, 32));
  EXPECT_TRUE(anchor()->hidden()) << "the morph shows the snapshot instead";
  tester.pump(100ms);
  EXPECT_GT(popupPixels(), 0);
  ASSERT_TRUE(morph()->frame());
  EXPECT_TRUE(morph()->frame()->first) << "the platter shows while opening";
  EXPECT_NEAR(morph()->frame()->second, popup()->animation()->value() * 0.45, 1e-9);
  tester.pumpAndSettle();
  EXPECT_FALSE(morph()->frame()) << "fully open";
  EXPECT_FALSE(popup()->platter()->value());
  EXPECT_TRUE(anchor()->hidden());
  nav->pop();
  tester.pump();
  EXPECT_TRUE(popup() == nullptr || !popup()->isCurrent());
  EXPECT_TRUE(morph()->closingFrom() > 0.99);
  tester.pump(250ms);
  EXPECT_TRUE(anchor()->hidden()) << "still folding back";
  tester.pumpAndSettle();
  EXPECT_FALSE(anchor()->hidden());
  EXPECT_FALSE(anchor()->route());
}

TEST_F(MorphFixture, ClosingMidOpeningRecordsTheFrameOfThatMoment) {
  show();
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pump();
  tester.pump(90ms);
  AnchoredPopupRoute* route = popup();
  const double value = route->animation()->value();
  ASSERT_GT(value, 0.05);
  ASSERT_LT(value, 0.5);
  nav->pop();
  tester.pump();
  RenderPopupMorph* m = morph();
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->closingFrom(), value, 0.05);
  EXPECT_FALSE(m->closingCard()) << "at the root level the whole box folds back";
  tester.pumpAndSettle();
  EXPECT_FALSE(anchor()->hidden());
}

TEST_F(MorphFixture, ClosingWithASubmenuOpenFoldsItsCard) {
  PopupMenuItem more;
  more.label = QStringLiteral("More");
  more.children = {item("Deep one"), item("Deep two")};
  items = {item("Copy"), item("Rename"), more};
  show();
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pumpAndSettle();
  mouse.tap(row("More"));
  tester.pumpAndSettle();
  const auto all = cards();
  ASSERT_EQ(all.size(), 2u);
  RenderPopupMenuCard* top = all[1];
  const QRectF topGlobal(top->localToGlobal(top->visibleRect().topLeft()), top->visibleRect().size());
  nav->pop();
  tester.pump();
  RenderPopupMorph* m = morph();
  ASSERT_TRUE(m && m->closingCard());
  const QRectF recorded(m->localToGlobal(m->closingCard()->topLeft()), m->closingCard()->size());
  expectRect(recorded, topGlobal, 0.5);
  EXPECT_LT(m->closingCard()->height(), m->size().height()) << "the submenu's card, not the whole box";
  tester.pumpAndSettle();
}

TEST_F(MorphFixture, SubmenuCardsGrowOutOfTheirRowAndCoveredCardsDim) {
  PopupMenuItem deeper;
  deeper.label = QStringLiteral("Deeper");
  deeper.children = {item("Bottom")};
  PopupMenuItem more;
  more.label = QStringLiteral("More");
  more.children = {item("Deep one"), deeper};
  items = {item("Copy"), item("Rename"), more};
  show();
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pumpAndSettle();
  ASSERT_EQ(cards().size(), 1u);
  EXPECT_EQ(cards()[0]->radius(), 24) << "a root card always has radius 24";
  mouse.tap(row("More"));
  tester.pump();
  tester.pump(1ms);
  {
    const auto all = cards();
    ASSERT_EQ(all.size(), 2u);
    RenderPopupMenuCard* top = all[1];
    // Starts as its row, inset 8 at the sides, with radius 16.
    const QRectF start = top->visibleRect();
    EXPECT_NEAR(start.left(), 8, 1);
    EXPECT_NEAR(start.right(), top->size().width() - 8, 1);
    EXPECT_LT(start.height(), 60);
    EXPECT_NEAR(top->radius(), 16, 0.5);
  }
  tester.pumpAndSettle();
  const auto all = cards();
  ASSERT_EQ(all.size(), 2u);
  expectRect(all[1]->visibleRect(), QRectF(QPointF(), all[1]->size()), 1e-9);
  EXPECT_EQ(all[1]->radius(), 24);
  const QColor surface = ThemeData::create()->colorScheme.surface;
  auto dimOf = [&](tk::Element* e) { return static_cast<const PopupMenuCard&>(e->widget()).dim; };
  auto cardElements = [&] {
    return tester.findAll([](tk::Element& el) { return dynamic_cast<const PopupMenuCard*>(&el.widget()) != nullptr; });
  };
  EXPECT_NEAR(dimOf(cardElements()[0]).alphaF(), 0.2 * surface.alphaF(), 0.01) << "depth 1: 20 %";
  EXPECT_EQ(dimOf(cardElements()[1]).alpha(), 0);
  mouse.tap(row("Deeper"));
  tester.pumpAndSettle();
  ASSERT_EQ(cardElements().size(), 3u);
  EXPECT_NEAR(dimOf(cardElements()[0]).alphaF(), 0.4 * surface.alphaF(), 0.01) << "depth 2: 40 %";
  EXPECT_NEAR(dimOf(cardElements()[1]).alphaF(), 0.2 * surface.alphaF(), 0.01);
  nav->pop();
  tester.pumpAndSettle();
}

// Pushed without an anchor view (a context menu): a blob without drop that closes by shrinking
// to 80 % toward its point while fading out over 200 ms.
TEST_F(MorphFixture, APopupWithoutSnapshotShrinksAndFadesTowardItsPoint) {
  show();
  auto route = std::make_shared<AnchoredPopupRoute>([] { return QRectF(100, 100, 0, 0); }, QString(),
                                                    [](tk::BuildContext&) -> tk::WidgetRef {
                                                      return tk::make<tk::SizedBox>(120.0, 80.0, tk::ColoredBox(QColor(200, 40, 40)));
                                                    },
                                                    PopupPlacement::belowPoint);
  nav->push(route);
  tester.pump();
  tester.pump(50ms);
  EXPECT_GT(popupPixels(), 0) << "nothing to wait for";
  tester.pumpAndSettle();
  const int open = popupPixels();
  nav->pop();
  tester.pump();
  tester.pump(100ms);
  const int half = popupPixels();
  EXPECT_LT(half, open);
  EXPECT_GT(half, open * 0.4);
  tester.pump(110ms);
  EXPECT_EQ(popupPixels(), 0) << "gone after 200 ms";
  tester.pumpAndSettle();
}

// The morph drawn at fixed times, opening out of the anchor and folding back into it.
TEST_F(MorphFixture, PictureStripOfTheMorph) {
  show();
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pump();
  QImage strip(400 * 6, 320, QImage::Format_ARGB32);
  strip.fill(Qt::white);
  QPainter p(&strip);
  int at = 0;
  auto shoot = [&] { p.drawImage(QPointF(400 * at++, 0), tester.render()); };
  tester.pump(40ms);
  shoot();
  tester.pump(80ms);
  shoot();
  tester.pumpAndSettle();
  shoot();
  nav->pop();
  tester.pump();
  tester.pump(60ms);
  shoot();
  tester.pump(140ms);
  shoot();
  tester.pump(200ms);
  shoot();
  p.end();
  expectMatchesReference(strip, "popup_morph");
  tester.pumpAndSettle();
}

}  // namespace
}  // namespace tavik
