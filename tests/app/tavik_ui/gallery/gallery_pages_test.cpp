#include "pages.h"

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
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) seen.insert(image.pixel(x, y));
  return int(seen.size());
}

TEST(KitGalleryTest, EveryPageBuildsAndPaints) {
  const auto pages = allPages();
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
    for (tk::Element* e : tester.findAll([](tk::Element& e) { return dynamic_cast<tk::RenderParagraph*>(e.renderObject()); }))
      for (const auto& p : pages) titles += static_cast<tk::RenderParagraph*>(e->renderObject())->text() == p.title;
    EXPECT_GE(titles, int(pages.size()));
  }
}

// The routes page opens its menu from the anchor and closes it with Escape, inside the gallery.
TEST(KitGalleryTest, TheRoutesPageOpensAndClosesItsMenu) {
  const auto pages = allPages();
  const auto it = std::find_if(pages.begin(), pages.end(), [](const KitGalleryPage& p) { return p.title == "Routes and popups"; });
  ASSERT_NE(it, pages.end());
  tk::ViewTester tester(QSizeF(1100, 680));
  tester.pumpWidget(kitGallery(int(it - pages.begin())));
  tester.pumpAndSettle();
  tk::RenderBox* anchor = tester.renderBoxOf(tk::valueKey("gallery-more-anchor"));
  ASSERT_TRUE(anchor);
  tk::PointerTester mouse(tester);
  mouse.tap(anchor->localToGlobal(QPointF(anchor->size().width() / 2, anchor->size().height() / 2)));
  tester.pumpAndSettle();
  const auto texts = [&](const char* label) {
    return tester.find([&](tk::Element& e) {
      auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject());
      return p && p->text() == QString::fromUtf8(label);
    }) != nullptr;
  };
  EXPECT_TRUE(texts("Rename"));
  tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
  tester.pumpAndSettle();
  EXPECT_FALSE(texts("Rename"));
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
  EXPECT_NE(tester.find([](tk::Element& e) {
    auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject());
    return p && p->text() == QStringLiteral("Inert");
  }), nullptr);
}

TEST(KitGalleryTest, TheCardWallHoldsItsCards) {
  tk::ViewTester tester(QSizeF(1280, 720));
  tester.pumpWidget(cardWall(200));
  tester.pumpAndSettle();
  const auto surfaces = tester.findAll([](tk::Element& e) { return dynamic_cast<RenderCardSurface*>(e.renderObject()) && e.stateBase(); });
  EXPECT_GE(surfaces.size(), 200u);
  EXPECT_GT(colours(tester.render()), 8);
}

}  // namespace
}  // namespace tavik::gallery
