/*
 * Builds the gallery's pages in test views and checks what reaches the screen, by counting colours
 * in rendered frames and by searching the tree for paragraphs with a given text. Pages are chosen
 * by their index in allPages(), looked up by title where a test needs a particular one.
 * Interaction tests tap the centre of a found box and pump until the view rests, except where a
 * transition has to be seen midway.
 */
#include "pages.h"

#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/press/card_surface.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <algorithm>
#include <set>
#include <gtest/gtest.h>

namespace tavik::gallery {
namespace {

using namespace std::chrono_literals;

// Distinct colours in a frame: a blank or single-colour page has one or two.
int colours(const QImage& image) {
  // Samples every fourth pixel both ways, 275 by 170 points for an 1100 by 680 frame. A colour
  // that falls only between samples is missed, so the result is a lower bound.
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) seen.insert(image.pixel(x, y));
  return int(seen.size());
}

// The gallery's index of the page titled `title`, or -1.
int pageIndex(const char* title) {
  // The title must match exactly. The index counts from the start of this list, the same numbering
  // kitGallery() is given.
  const auto pages = allPages();
  const auto it = std::find_if(pages.begin(), pages.end(), [&](const KitGalleryPage& p) { return p.title == QString::fromUtf8(title); });
  return it == pages.end() ? -1 : int(it - pages.begin());
}

// The element of the first paragraph reading `label`, or null.
tk::Element* paragraph(const tk::ViewTester& tester, const QString& label) {
  // Compares the whole text, so a longer paragraph that merely contains the label does not match.
  return tester.find([&](tk::Element& e) {
    auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject());
    return p && p->text() == label;
  });
}

TEST(KitGalleryTest, EveryPageBuildsAndPaints) {
  const auto pages = allPages();
  // With no pages the loop below would run zero times and the test would pass without checking
  // anything.
  ASSERT_FALSE(pages.empty());
  for (int i = 0; i < int(pages.size()); ++i) {
    SCOPED_TRACE(pages[size_t(i)].title.toStdString());
    tk::ViewTester tester(QSizeF(1100, 680));
    tester.pumpWidget(kitGallery(i));
    tester.pumpAndSettle();
    const QImage frame = tester.render();
    EXPECT_GT(colours(frame), 8);
    // The sidebar lists every page.
    int titles = 0;
    // Each paragraph adds one for every title it equals. A title can also appear in the page
    // itself, so the total is checked as a minimum.
    for (tk::Element* e : tester.findAll([](tk::Element& e) { return dynamic_cast<tk::RenderParagraph*>(e.renderObject()); }))
      for (const auto& p : pages) titles += static_cast<tk::RenderParagraph*>(e->renderObject())->text() == p.title;
    EXPECT_GE(titles, int(pages.size()));
  }
}

// The routes page opens its menu from the anchor and closes it with Escape, inside the gallery.
TEST(KitGalleryTest, TheRoutesPageOpensAndClosesItsMenu) {
  const int index = pageIndex("Routes and popups");
  // Stops here on -1, before a missing page is used as an index.
  ASSERT_GE(index, 0);
  tk::ViewTester tester(QSizeF(1100, 680));
  tester.pumpWidget(kitGallery(index));
  tester.pumpAndSettle();
  tk::RenderBox* anchor = tester.renderBoxOf(tk::valueKey("gallery-more-anchor"));
  ASSERT_TRUE(anchor);
  tk::PointerTester mouse(tester);
  mouse.tap(anchor->localToGlobal(QPointF(anchor->size().width() / 2, anchor->size().height() / 2)));
  tester.pumpAndSettle();
  const auto texts = [&](const char* label) { return paragraph(tester, QString::fromUtf8(label)) != nullptr; };
  EXPECT_TRUE(texts("Rename"));
  // Sent straight to the focus manager, so the menu closes only if the key finds its way there
  // through focus.
  tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
  tester.pumpAndSettle();
  EXPECT_FALSE(texts("Rename"));
  // The focus manager is shared between tests, so focus is moved to its root and off this view's
  // nodes before the view goes.
  tk::FocusManager::instance().rootScope().requestFocus();
}

TEST(KitGalleryTest, ClickingAPageTitleShowsThatPage) {
  tk::ViewTester tester(QSizeF(1100, 680));
  tester.pumpWidget(kitGallery(0));
  tester.pumpAndSettle();
  tk::Element* cards = tester.find([](tk::Element& e) {
    auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject());
    return p && p->text() == QStringLiteral("Cards");
  });
  ASSERT_NE(cards, nullptr);
  auto* box = static_cast<tk::RenderBox*>(cards->renderObject());
  tk::PointerTester mouse(tester);
  mouse.tap(box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2)));
  tester.pumpAndSettle();
  // "Inert" serves as the mark of the Cards page: the title itself is in the sidebar on every page
  // and would prove nothing.
  EXPECT_NE(tester.find([](tk::Element& e) {
    auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject());
    return p && p->text() == QStringLiteral("Inert");
  }), nullptr);
}

// The dock page's card pages: a push lifts the bar items of both pages and hands the action's
// slot over; the pushed page's chrome is back in its slots once everything rests.
TEST(KitGalleryTest, TheDockPagePushesACardPageWhoseBarItemsHandOver) {
  const int index = pageIndex("Navigation dock");
  ASSERT_GE(index, 0);
  tk::ViewTester tester(QSizeF(1100, 720));
  tester.pumpWidget(kitGallery(index));
  tester.pumpAndSettle();
  tk::Element* open = paragraph(tester, QStringLiteral("Open page 2"));
  ASSERT_NE(open, nullptr);
  auto* box = static_cast<tk::RenderBox*>(open->renderObject());
  tk::PointerTester mouse(tester);
  mouse.tap(box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2)));
  // A single short step, not a settle, so that the push is still under way when the bar items are
  // counted.
  tester.pump(16ms);
  // Collected anew on each call: the push changes which items exist, so pointers from before a
  // pump must not be used after it.
  const auto presences = [&] {
    std::vector<_BarItemPresenceState*> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<_BarItemPresenceState*>(x.stateBase()) != nullptr; }))
      out.push_back(static_cast<_BarItemPresenceState*>(e->stateBase()));
    return out;
  };
  int lifted = 0, swapping = 0;
  // One pass keeps both counts; each true adds 1.
  for (auto* s : presences()) lifted += s->lifted(), swapping += s->swapFrom() != nullptr;
  EXPECT_GE(lifted, 4) << "both pages' titles and actions, and the dock";
  EXPECT_EQ(swapping, 1) << "the pushed page's action takes the slot over with its own glyph";
  tester.pumpAndSettle();
  EXPECT_NE(paragraph(tester, QStringLiteral("Page 2")), nullptr);
  // Items that are not shown are passed over, since the rest state is only required of those on
  // screen.
  for (auto* s : presences()) {
    if (s->now().shown) {
      EXPECT_FALSE(s->lifted());
    }
  }
}

TEST(KitGalleryTest, TheCardWallHoldsItsCards) {
  tk::ViewTester tester(QSizeF(1280, 720));
  tester.pumpWidget(cardWall(200));
  tester.pumpAndSettle();
  // An element counts only if its render object is a card surface and it carries a state as well,
  // which leaves out stateless elements that lead to the same surface.
  const auto surfaces = tester.findAll([](tk::Element& e) { return dynamic_cast<RenderCardSurface*>(e.renderObject()) && e.stateBase(); });
  EXPECT_GE(surfaces.size(), 200u);
  EXPECT_GT(colours(tester.render()), 8);
}

}  // namespace
}  // namespace tavik::gallery
