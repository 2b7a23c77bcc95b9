// Anchored popups and their menus, driven as a user would: a mouse or a finger on the anchor,
// sliding onto rows, the keyboard.
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "tests/app/tavik_ui/popups/anchor_page_fixture.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The logs below are written by the menu's rows, the page under the popup and the trigger, so a
// test can tell who got an input. They run on through repeated show() calls; a test that loops has
// to clear picked itself.
class PopupFixture : public AnchorPageFixture {
 protected:
  // The anchor is 80 by 32 and 20 from the top right, so it covers 700 to 780 across and 20 to 52
  // down, and trigger() is (740, 36).
  PopupFixture() : AnchorPageFixture(QSizeF(800, 600)) {}

  // A page with an anchor at its top right whose popup is a menu of `items`.
  void show(std::vector<PopupMenuItem> items, bool triggerEnabled = true) {
    auto trigger = [this, triggerEnabled](std::function<void()> open) -> tk::WidgetRef {
      auto region = tk::make<PressRegion>(tk::make<tk::SizedBox>(80.0, 32.0));
      // Counted apart from opening: a press that reached the trigger's own tap would show here.
      // Left unset, the region has no action, which is how a trigger is disabled.
      if (triggerEnabled) region->onPressed = [this, open] { ++triggerPresses, open(); };
      return region;
    };
    // Both items and maxVisible are copied when show() runs, so set maxVisible before it. The
    // builder makes a new menu widget from the untouched items each time it runs.
    auto anchor = tk::make<PopupAnchor>(trigger, [items, visible = maxVisible](tk::BuildContext&) -> tk::WidgetRef { return tk::make<PopupMenu>(items, visible); },
                                        PopupPlacement::overAnchorEnd, anchorKey);
    auto below = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
    // The box has no size or paint of its own; opaque hit testing makes the whole page count taps,
    // which shows whether a press got past a popup.
    below->behavior = tk::HitTestBehavior::opaque;
    below->onTap = [this] { ++pageTaps; };
    showPage(below, anchor);
  }
  PopupMenuState* menu() const { return tester.findState<PopupMenuState>(); }
  tk::KeyEventResult key(int k) {
    const auto r = tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, Qt::NoModifier, {}});
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, k, Qt::NoModifier, {}});
    // Pumps a single frame, so a closing popup can still be mounted when this returns. Tests that
    // check for its absence, or for a pick, settle first.
    tester.pump(16ms);
    return r;
  }
  int checkMarks() const {
    return int(tester.findAll([](tk::Element& e) {
      auto* g = dynamic_cast<const GlyphIcon*>(&e.widget());
      return g && g->glyph == PopupMenu::checkMark();
    }).size());
  }
  PopupMenuItem item(const char* label) {
    PopupMenuItem i;
    i.label = QString::fromUtf8(label);
    // Keeps the bare pointer, so the text must stay alive as long as the row can be picked: a
    // literal does, and so does a string in a vector that is left unchanged meanwhile.
    i.onTap = [this, label] { picked.push_back(label); };
    return i;
  }

  std::vector<std::string> picked;
  int pageTaps = 0, triggerPresses = 0;
  std::optional<int> maxVisible;  // the menu's maxVisibleItems
};

using PopupAnchorTest = PopupFixture;
using PopupMenuTest = PopupFixture;

TEST_F(PopupAnchorTest, AMouseDownOpensAndAClickLeavesTheMenuOpen) {
  show({item("Copy"), item("Rename")});
  tk::PointerTester mouse(tester);
  mouse.down(trigger());
  // No frame is pumped between the press and this check: the route is pushed by the down event
  // itself.
  ASSERT_TRUE(popup()) << "opened on the button's down";
  mouse.up();
  tester.pumpAndSettle();
  ASSERT_TRUE(popup()) << "a click without moving leaves it open";
  EXPECT_TRUE(picked.empty());
  EXPECT_EQ(triggerPresses, 0) << "the anchor took the press, not the trigger's own tap";

  // The popup sits inside the window, its right edge on the anchor's.
  tk::RenderBox* anchor = tester.renderBoxOf(anchorKey);
  auto* card = dynamic_cast<tk::RenderBox*>(tester.findWidget<PopupMenu>()->renderObject());
  const QRectF a(anchor->localToGlobal(QPointF()), anchor->size());
  const QRectF c(card->localToGlobal(QPointF()), card->size());
  // The right edge is the anchor's 780 and the top 20 - 8 = 12, the same rule the layout delegate
  // keeps at the end placement.
  EXPECT_NEAR(c.right(), a.right(), 0.5);
  EXPECT_NEAR(c.top(), a.top() - 8, 0.5);

  // A pick from an anchored popup runs only once the popup has gone.
  mouse.tap(row("Rename"));
  tester.pump(16ms);
  tester.pump(100ms);
  // 116 ms after the tap the popup is still closing, so the pick is held back until the animation
  // ends.
  EXPECT_TRUE(picked.empty());
  tester.pumpAndSettle();
  EXPECT_EQ(picked, (std::vector<std::string>{"Rename"}));
  EXPECT_FALSE(popup());

  // Open again, then a press outside closes it and reaches nothing below.
  mouse.tap(trigger());
  tester.pumpAndSettle();
  ASSERT_TRUE(popup());
  mouse.tap(QPointF(100, 500));
  tester.pumpAndSettle();
  EXPECT_FALSE(popup());
  // (100, 500) is over the page's own tap counter, so 0 means the popup kept the press from going
  // through.
  EXPECT_EQ(pageTaps, 0);
}

TEST_F(PopupAnchorTest, PressSlideReleasePicksTheRowUnderThePointer) {
  struct Case {
    const char* what;
    tk::PointerDeviceKind kind;
    bool slideToRow;  // else move 10 pixels only
    std::vector<std::string> picked;
    bool stillOpen;
  };
  for (const Case& c : {Case{"mouse onto a row", tk::PointerDeviceKind::mouse, true, {"Rename"}, false},
                        Case{"finger onto a row", tk::PointerDeviceKind::touch, true, {"Rename"}, false},
                        Case{"finger within the slop", tk::PointerDeviceKind::touch, false, {}, true}}) {
    SCOPED_TRACE(c.what);
    picked.clear();
    show({item("Copy"), item("Rename")});
    tk::PointerTester pointer(tester, c.kind);
    const QPointF start = trigger();
    pointer.down(start);
    // The popup is animated as it opens, so let it come to rest before row() measures where a
    // label is.
    tester.pumpAndSettle();
    ASSERT_TRUE(popup());
    const QPointF to = c.slideToRow ? row("Rename") : start + QPointF(-10, 0);
    for (int i = 1; i <= 4; ++i) {
      pointer.moveTo(start + (to - start) * (i / 4.0));
      tester.pump(16ms);
    }
    if (c.slideToRow) {
      // Rows count from 0: Copy is 0 and Rename 1.
      EXPECT_EQ(menu()->pressed(), 1) << "the row under the pointer is highlighted";
    }
    pointer.up();
    tester.pumpAndSettle();
    EXPECT_EQ(picked, c.picked);
    EXPECT_EQ(popup() != nullptr, c.stillOpen);
    if (popup()) nav->pop();
    tester.pumpAndSettle();
  }
}

TEST_F(PopupAnchorTest, OnlyAPrimaryPressOnAnEnabledTriggerOpens) {
  show({item("Copy")});
  tk::PointerTester mouse(tester);
  mouse.tap(trigger(), Qt::RightButton);
  tester.pumpAndSettle();
  EXPECT_FALSE(popup()) << "a right click does nothing";
  mouse.tap(trigger(), Qt::MiddleButton);
  tester.pumpAndSettle();
  EXPECT_FALSE(popup());

  // Since it is the anchor that takes the press, a disabled trigger must hold the anchor back as
  // well.
  show({item("Copy")}, false);
  mouse.tap(trigger());
  tester.pumpAndSettle();
  EXPECT_FALSE(popup()) << "a disabled trigger";
  // Its open callback still opens it.
  tester.findState<PopupAnchorState>()->open();
  tester.pumpAndSettle();
  EXPECT_TRUE(popup());
}

TEST_F(PopupAnchorTest, ClosingHalfOpenStillTakesTheWholeClosingTime) {
  for (const bool anchored : {false, true}) {
    SCOPED_TRACE(anchored ? "anchored" : "plain");
    show({item("Copy")});
    auto route = std::make_shared<AnchoredPopupRoute>([] { return QRectF(300, 200, 10, 10); }, QString(),
                                                      [](tk::BuildContext&) { return tk::make<tk::SizedBox>(100.0, 100.0); },
                                                      PopupPlacement::belowPoint);
    // Having a source image notifier is enough to make the route use the anchored closing time;
    // the image in it can still be null.
    if (anchored) route->sourceImage = std::make_shared<tk::ValueNotifier<QImage>>();
    nav->push(route);
    // The frame without time starts the animation's clock, so that the next 225 ms all count.
    tester.pump();
    tester.pump(225ms);  // half of 450 ms
    ASSERT_NEAR(route->animation()->value(), 0.5, 0.05);
    nav->pop();
    tester.pump();  // the frame that starts the reverse
    const tk::Duration closing = anchored ? AnchoredPopupRoute::kClosingAnchored : AnchoredPopupRoute::kClosing;
    // If the reverse took time in proportion to the value, it would be over at half the closing
    // time. 30 ms before the full time the value must still be above 0; the next 40 ms go 10 ms
    // past it and must reach 0.
    tester.pump(closing - 30ms);
    EXPECT_GT(route->animation()->value(), 0.0);
    tester.pump(40ms);
    EXPECT_EQ(route->animation()->value(), 0.0);
    tester.pumpAndSettle();
  }
}

TEST_F(PopupAnchorTest, ANonModalPopupKeepsTheFocusAndLetsAPressThrough) {
  show({item("Copy")});
  tk::FocusNode field(QStringLiteral("field"));
  // Under the page's own focus scope, as a field on the page would be: a popup that moved the
  // focus into its own scope would take it from here.
  field.setParent(&static_cast<tk::ModalRoute*>(nav->currentRoute())->focusScopeNode());
  field.requestFocus();
  auto route = std::make_shared<AnchoredPopupRoute>([] { return QRectF(300, 200, 0, 0); }, QString(),
                                                    [](tk::BuildContext&) { return tk::make<tk::SizedBox>(100.0, 100.0); },
                                                    PopupPlacement::belowPoint);
  // Set before the push, so that the route is already non-modal when it is installed and leaves
  // the focus alone.
  route->modal = false;
  nav->push(route);
  tester.pumpAndSettle();
  EXPECT_TRUE(field.hasPrimaryFocus());
  tk::PointerTester mouse(tester);
  mouse.tap(QPointF(100, 500));
  tester.pumpAndSettle();
  EXPECT_NE(nav->currentRoute(), route.get()) << "closed by the press";
  EXPECT_EQ(pageTaps, 1) << "and the press reached the page";
  // The node is a local and ends before the page's scope, so it is taken out of the tree here;
  // otherwise the scope could keep a pointer to a node that is gone.
  field.setParent(nullptr);
}

TEST_F(PopupMenuTest, KeysMoveActivateAndClose) {
  show({item("Copy"), item("Rename")});
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pumpAndSettle();
  ASSERT_TRUE(popup());
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  // Up goes back a row and the Down after it returns, so Return finds Rename highlighted.
  key(Qt::Key_Up);
  key(Qt::Key_Down);
  EXPECT_EQ(key(Qt::Key_Return), tk::KeyEventResult::handled);
  tester.pumpAndSettle();
  EXPECT_EQ(picked, (std::vector<std::string>{"Rename"}));
  EXPECT_FALSE(popup());

  mouse.tap(trigger());
  tester.pumpAndSettle();
  ASSERT_TRUE(popup());
  EXPECT_EQ(key(Qt::Key_Escape), tk::KeyEventResult::handled);
  tester.pumpAndSettle();
  EXPECT_FALSE(popup());
  EXPECT_EQ(picked.size(), 1u);
}

TEST_F(PopupMenuTest, TogglingAndDisabledRowsKeepTheMenuOpen) {
  PopupMenuItem wrap = item("Wrap");
  wrap.checked = false;
  wrap.toggles = true;
  PopupMenuItem sorted = item("Sorted");
  sorted.checked = true;
  // Made without item(), so it has no onTap, and that alone disables the row.
  PopupMenuItem off;
  off.label = QStringLiteral("Unavailable");
  show({wrap, sorted, off});
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pumpAndSettle();
  EXPECT_EQ(checkMarks(), 1);
  mouse.tap(row("Wrap"));
  tester.pumpAndSettle();
  EXPECT_EQ(picked, (std::vector<std::string>{"Wrap"}));
  // The tap handler changes no item, so the new mark comes from state the menu keeps itself. Marks
  // go 1, 2, 1 as Wrap is tapped twice.
  EXPECT_EQ(checkMarks(), 2);
  ASSERT_TRUE(popup()) << "a toggling row leaves the menu open";
  mouse.tap(row("Wrap"));
  tester.pumpAndSettle();
  EXPECT_EQ(picked, (std::vector<std::string>{"Wrap", "Wrap"}));
  EXPECT_EQ(checkMarks(), 1);
  mouse.tap(row("Unavailable"));
  tester.pumpAndSettle();
  EXPECT_TRUE(popup()) << "a row without an action does nothing";
  EXPECT_EQ(picked.size(), 2u);
}

TEST_F(PopupMenuTest, ASubmenuUnfoldsInPlaceAndBackFoldsOneLevelAtATime) {
  PopupMenuItem more;
  more.label = QStringLiteral("More");
  more.children = {item("Deep one"), item("Deep two")};
  show({item("Copy"), item("Rename"), more});
  tk::PointerTester mouse(tester);
  mouse.tap(trigger());
  tester.pumpAndSettle();
  const double moreTop = row("More").y();
  mouse.tap(row("More"));
  tester.pumpAndSettle();
  ASSERT_TRUE(popup());
  // depth() counts the open submenus: 0 on the top level, 1 once More has unfolded.
  ASSERT_EQ(menu()->depth(), 1u);
  EXPECT_TRUE(textElement("Deep two"));
  // The new card's header is the row that opened it, where that row was.
  EXPECT_GT(row("Deep one").y(), moreTop);
  mouse.tap(row("Deep two"));
  tester.pumpAndSettle();
  EXPECT_EQ(picked, (std::vector<std::string>{"Deep two"}));
  EXPECT_FALSE(popup());

  mouse.tap(trigger());
  tester.pumpAndSettle();
  mouse.tap(row("More"));
  tester.pumpAndSettle();
  ASSERT_EQ(menu()->depth(), 1u);
  key(Qt::Key_Escape);
  tester.pumpAndSettle();
  ASSERT_TRUE(popup()) << "a back request folds the submenu first";
  EXPECT_EQ(menu()->depth(), 0u);
  key(Qt::Key_Escape);
  tester.pumpAndSettle();
  EXPECT_FALSE(popup());
}

TEST_F(PopupMenuTest, HoldingOnARowWithChildrenOpensItsSubmenu) {
  PopupMenuItem more;
  more.label = QStringLiteral("More");
  more.children = {item("Deep one")};
  show({item("Copy"), more});
  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  const QPointF start = trigger();
  finger.down(start);
  tester.pumpAndSettle();
  const QPointF to = row("More");
  for (int i = 1; i <= 4; ++i) {
    finger.moveTo(start + (to - start) * (i / 4.0));
    tester.pump(16ms);
  }
  // The finger now rests on the row for 20 ms longer than the hold takes, so the submenu opens
  // while it is still down.
  tester.pump(PopupMenu::kHold + 20ms);
  tester.pumpAndSettle();
  ASSERT_EQ(menu()->depth(), 1u);
  EXPECT_EQ(menu()->pressed(), -1) << "the finger rests on the new card's header";
  // Releasing there picks nothing; sliding onto a row of the new card and releasing picks it.
  finger.moveTo(row("Deep one"));
  tester.pump(16ms);
  finger.up();
  tester.pumpAndSettle();
  EXPECT_EQ(picked, (std::vector<std::string>{"Deep one"}));
}

// Long menus: a flat one with a visible count builds its rows lazily at a fixed extent, any other
// scrolls a column; both stand 7.5 rows (plus the card's padding) high and show the checked row.
TEST_F(PopupMenuTest, ALongMenuScrollsToItsCheckedRowAndPicksBySlideAndKeys) {
  std::vector<std::string> labels;
  for (int i = 0; i < 40; ++i) labels.push_back("Row " + std::to_string(i));
  for (const bool lazy : {true, false}) {
    SCOPED_TRACE(lazy ? "lazy" : "column");
    std::vector<PopupMenuItem> items;
    // item() keeps the pointer from c_str(), so labels is filled first and not changed again.
    for (const auto& l : labels) items.push_back(item(l.c_str()));
    items[25].checked = true;
    // A count picks the lazy list; without one, all 40 rows go into a scrolled column.
    maxVisible = lazy ? std::optional<int>(7) : std::nullopt;
    picked.clear();
    show(items);
    tk::PointerTester mouse(tester);
    const QPointF start = trigger();
    mouse.down(start);
    tester.pumpAndSettle();
    ASSERT_TRUE(popup());
    // One PressRegion stands for one row, and the trigger adds its own. The column therefore gives
    // at least 40 + 1 = 41, while the lazy list builds just the rows around the 7.5 in view.
    const size_t built = tester.findAll([](tk::Element& e) { return dynamic_cast<const PressRegion*>(&e.widget()) != nullptr; }).size();
    if (lazy) EXPECT_LT(built, 30u) << "rows are built as they scroll into view";
    else EXPECT_GT(built, 40u);
    auto* card = dynamic_cast<tk::RenderBox*>(tester.find([](tk::Element& e) { return typeid(e.widget()) == typeid(PopupMenuCard); })->renderObject());
    const double extent = 24 + AppTextStyleExt::metrics(AppTextStyle::subheadline).lineHeight;
    // The 16 is 8 of padding above and 8 below. With a line height of 20, say, a row is 44 and the
    // card 7.5 * 44 + 16 = 346.
    EXPECT_NEAR(card->size().height(), 7.5 * extent + 16, 0.5);
    const QRectF cardRect(card->localToGlobal(QPointF()), card->size());
    // The checked row is in view, a little above the middle.
    const QPointF checked = row("Row 25");
    EXPECT_TRUE(cardRect.adjusted(0, 8, 0, -8).contains(checked));
    EXPECT_LT(checked.y(), cardRect.center().y() + extent);
    // Press on the anchor, slide onto a row, release: that row is picked.
    mouse.moveTo(start + QPointF(0, 20));
    tester.pump(16ms);
    // Next to the checked row, so it is in view and has been built in the lazy list too; row()
    // cannot find a row that has not been.
    const QPointF target = row("Row 24");
    mouse.moveTo(target);
    tester.pump(16ms);
    mouse.up();
    tester.pumpAndSettle();
    EXPECT_EQ(picked, std::vector<std::string>{"Row 24"});
    EXPECT_FALSE(popup());
    // Keys: open by click, Down moves through the rows, Enter picks.
    mouse.tap(start);
    tester.pumpAndSettle();
    ASSERT_TRUE(popup());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    tester.pumpAndSettle();
    EXPECT_EQ(picked.size(), 2u);
    EXPECT_FALSE(popup());
  }
}

TEST(PopupMenuWidths, TextWidthsAreCachedAndTheCacheIsBounded) {
  tk::ViewTester tester(QSizeF(200, 200));
  tk::BuildContext* context = nullptr;
  tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    // Valid as long as this tree stays mounted, so nothing else is pumped below. The Builder sits
    // under Theme because the text style is looked up through the context.
    context = &c;
    return tk::make<tk::SizedBox>(10.0, 10.0);
  })));
  const tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, *context);
  const double wide = PopupMenu::textWidth(*context, QStringLiteral("Recently used"), style);
  EXPECT_GT(wide, PopupMenu::textWidth(*context, QStringLiteral("Name"), style));
  EXPECT_EQ(PopupMenu::textWidth(*context, QStringLiteral("Recently used"), style), wide);
  // 1100 different strings go past the limit of 1024, so some entries must give way.
  for (int i = 0; i < 1100; ++i) PopupMenu::textWidth(*context, QString::number(i), style);
  EXPECT_LE(PopupMenu::textWidthCacheSize(), 1024u);
  // Held or measured afresh, the width must come out the same.
  EXPECT_EQ(PopupMenu::textWidth(*context, QStringLiteral("Recently used"), style), wide);
}

}  // namespace
}  // namespace tavik
