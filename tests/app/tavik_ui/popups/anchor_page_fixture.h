#pragma once

// A page holding a popup anchor 20 from its top right, shown on a navigator of its own each time
// (a new page, not the old one kept), with lookups of the anchor, the popup route and its rows.

#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {

class AnchorPageFixture : public ::testing::Test {
 protected:
  explicit AnchorPageFixture(QSizeF view) : tester(view) {}
  ~AnchorPageFixture() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  // `anchor` placed over `below`, which fills the page.
  void showPage(tk::WidgetRef below, tk::WidgetRef anchor) {
    auto page = std::make_shared<tk::PageRoute>([below, anchor](tk::BuildContext&) -> tk::WidgetRef {
      auto placed = tk::make<tk::Positioned>(anchor);
      placed->right = 20;
      placed->top = 20;
      auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{below, placed});
      stack->fit = tk::StackFit::expand;
      return stack;
    });
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page},
                                                                     std::make_shared<tk::UniqueKey>())));
    nav = tester.findState<tk::NavigatorState>();
  }
  // The middle of the anchor's trigger.
  QPointF trigger() {
    tk::RenderBox* b = tester.renderBoxOf(anchorKey);
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  tk::Element* textElement(const QString& label) const {
    return tester.find([&](tk::Element& e) {
      auto* t = dynamic_cast<const tk::Text*>(&e.widget());
      return t && t->data == label;
    });
  }
  // The middle of the row whose label is `label`.
  QPointF row(const QString& label) {
    tk::Element* e = textElement(label);
    EXPECT_TRUE(e) << label.toStdString();
    auto* b = dynamic_cast<tk::RenderBox*>(e->renderObject());
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  AnchoredPopupRoute* popup() const { return dynamic_cast<AnchoredPopupRoute*>(nav->currentRoute()); }

  tk::ViewTester tester;
  ThemeDataRef theme = ThemeData::create();
  tk::KeyRef anchorKey = tk::valueKey("anchor");
  tk::NavigatorState* nav = nullptr;
};

}  // namespace tavik
