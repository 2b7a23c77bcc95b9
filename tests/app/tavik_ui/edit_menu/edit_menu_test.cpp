// The touch edit menu: where its bar and card stand beside a selection (a table of screens and
// selections), and the route through the pointer tester: opening without taking focus, the
// "more" button unfolding the card, items running their actions, new items folding it back and
// presses outside closing it.
#include "app/l10n/locale.h"
#include "app/tavik_ui/edit_menu/edit_menu.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

TEST(EditMenuPlacement, TheBarFacesTheMiddleOfTheScreenAndTheCardStaysInside) {
  const std::vector<double> four{60, 70, 60, 90};  // 8 + 280 wide when all fit
  struct Case {
    const char* name;
    std::vector<double> widths;
    QSizeF screen;
    double safeTop, safeBottom, keyboard;
    QRectF anchor;
    int fitting;
    bool below;
    QRectF bar, card;
  } cases[] = {
      // Upper half: below when it fits there.
      {"upper half", four, {400, 800}, 24, 0, 0, QRectF(100, 200, 100, 20), 4, true, QRectF(16, 235, 288, 44), QRectF(25, 235, 250, 184)},
      // Lower half: above.
      {"lower half", four, {400, 800}, 24, 0, 0, QRectF(100, 600, 100, 20), 4, false, QRectF(16, 541, 288, 44), QRectF(25, 541, 250, 184)},
      // Room on neither side keeps the side facing the middle, clamped to the bounds; the card
      // moves up from the bar's top only as far as it must.
      {"neither, upper half", four, {400, 300}, 30, 0, 0, QRectF(100, 40, 100, 240), 4, true, QRectF(16, 256, 288, 44), QRectF(25, 116, 250, 184)},
      {"neither, lower half", four, {400, 300}, 30, 0, 0, QRectF(100, 50, 100, 240), 4, false, QRectF(16, 30, 288, 44), QRectF(25, 30, 250, 184)},
      // The keyboard's top is the bottom bound: a selection just above it gets the bar above.
      {"keyboard", four, {400, 800}, 0, 20, 400, QRectF(100, 340, 100, 20), 4, false, QRectF(16, 281, 288, 44), QRectF(25, 216, 250, 184)},
      // Too narrow for all: the cells that fit beside "more", and the card centred on the anchor.
      {"narrow", four, {260, 800}, 0, 0, 0, QRectF(120, 300, 20, 20), 2, true, QRectF(43, 335, 174, 44), QRectF(16, 335, 228, 184)},
      // A first cell wider than the room is still shown, clamped with the button to the width.
      {"wide first", {300, 60}, {260, 800}, 0, 0, 0, QRectF(120, 300, 20, 20), 1, true, QRectF(16, 335, 228, 44), QRectF(16, 335, 228, 100)},
      // A sole item keeps its full width and no button.
      {"sole item", {300}, {260, 800}, 0, 0, 0, QRectF(120, 300, 20, 20), 1, true, QRectF(16, 335, 308, 44), QRectF(16, 335, 228, 58)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditMenuPlacement p = placeEditMenu(c.widths, c.screen, c.safeTop, c.safeBottom, c.keyboard, c.anchor);
    EXPECT_EQ(p.fitting, c.fitting);
    EXPECT_EQ(p.allFit, c.fitting == int(c.widths.size()));
    EXPECT_EQ(p.below, c.below);
    EXPECT_EQ(p.bar, c.bar);
    EXPECT_EQ(p.card, c.card);
    const QRectF around = p.allFit ? p.bar : p.bar.united(p.card);
    EXPECT_EQ(p.glass, around.adjusted(-4, -4, 4, 4));
  }
}

class EditMenuTest : public ::testing::Test {
 protected:
  ~EditMenuTest() override { tk::FocusManager::instance().rootScope().requestFocus(); }
  void SetUp() override {
    static const UiLocalizationsRef english =
        std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
    auto page = std::make_shared<tk::PageRoute>([this](tk::BuildContext&) -> tk::WidgetRef {
      auto below = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
      below->behavior = tk::HitTestBehavior::opaque;
      below->onTap = [this] { ++pageTaps; };
      return below;
    });
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<UiLocalizationsScope>(english, tk::make<tk::Navigator>(
        std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page}))));
    nav = tester.findState<tk::NavigatorState>();
  }
  PopupMenuItem item(const char* label) {
    PopupMenuItem i;
    i.label = QString::fromUtf8(label);
    i.onTap = [this, label] { picked.push_back(label); };
    return i;
  }
  std::shared_ptr<EditMenuRoute> open(std::vector<PopupMenuItem> list, QRectF anchor) {
    items = std::make_shared<EditMenuItems>(std::move(list));
    anchorRect = std::make_shared<tk::ValueNotifier<QRectF>>(anchor);
    auto route = std::make_shared<EditMenuRoute>(items, anchorRect, false);
    nav->push(route);
    return route;
  }
  _EditMenuState* menu() const { return tester.findState<_EditMenuState>(); }
  // The middle of the text showing `label`.
  QPointF at(const QString& label) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == label;
    });
    EXPECT_TRUE(e) << label.toStdString();
    if (!e) return {};
    auto* b = dynamic_cast<tk::RenderBox*>(e->renderObject());
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  const tk::SemanticsNode* moreButton(const tk::SemanticsNode& tree) const { return tree.findByLabel(QStringLiteral("More")); }

  tk::ViewTester tester{QSizeF(260, 600)};
  ThemeDataRef theme = ThemeData::create();
  tk::NavigatorState* nav = nullptr;
  std::shared_ptr<EditMenuItems> items;
  std::shared_ptr<tk::ValueNotifier<QRectF>> anchorRect;
  std::vector<std::string> picked;
  int pageTaps = 0;
};

TEST_F(EditMenuTest, ItOpensWithoutTakingFocusGrowsFromASmallPaneAndRunsItsCells) {
  tk::FocusNode field(QStringLiteral("field"));
  field.setParent(&static_cast<tk::ModalRoute*>(nav->currentRoute())->focusScopeNode());
  field.requestFocus();
  tester.pump(16ms);
  auto route = open({item("Copy"), item("Paste")}, QRectF(60, 300, 80, 20));
  tester.pump(16ms);
  tester.pump(16ms);
  ASSERT_TRUE(menu());
  EXPECT_LT(menu()->opened(), 0.5) << "still growing";
  tester.pumpAndSettle();
  EXPECT_EQ(menu()->opened(), 1);
  EXPECT_TRUE(field.hasPrimaryFocus()) << "the text keeps the focus";
  EXPECT_TRUE(menu()->placement().allFit);
  EXPECT_EQ(moreButton(tk::buildSemanticsTree(tester.view().renderView())), nullptr) << "no more button when all fit";
  EXPECT_EQ(menu()->paneRect(), menu()->placement().bar);

  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  finger.tap(at(QStringLiteral("Paste")));
  tester.pumpAndSettle();
  EXPECT_EQ(picked, std::vector<std::string>{"Paste"});
  EXPECT_EQ(nav->currentRoute(), route.get()) << "an action does not close the menu by itself";
  EXPECT_EQ(pageTaps, 0);

  // A press outside the pane closes it and reaches the page below.
  finger.tap(QPointF(200, 560));
  tester.pumpAndSettle();
  EXPECT_NE(nav->currentRoute(), route.get());
  EXPECT_EQ(pageTaps, 1);
  field.setParent(nullptr);
}

TEST_F(EditMenuTest, MoreUnfoldsTheCardAndNewItemsFoldItBackAtOnce) {
  auto route = open({item("Cut"), item("Copy"), item("Paste"), item("Select all")}, QRectF(100, 300, 40, 20));
  tester.pumpAndSettle();
  ASSERT_FALSE(menu()->placement().allFit);
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  const tk::SemanticsNode* more = moreButton(tree);
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->isButton);
  // The bar shows only the cells that fit; the rest wait in the card.
  EXPECT_EQ(tester.find([](tk::Element& x) {
              auto* t = dynamic_cast<const tk::Text*>(&x.widget());
              return t && t->data == QStringLiteral("Select all");
            }),
            nullptr);

  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  const QRectF bar = menu()->placement().bar;
  finger.tap(QPointF(bar.right() - 4 - 18, bar.center().y()));  // the "more" button at the bar's end
  tester.pump(16ms);
  tester.pump(100ms);
  EXPECT_GT(menu()->unfolded(), 0);
  EXPECT_LT(menu()->unfolded(), 1) << "the pane morphs";
  tester.pumpAndSettle();
  EXPECT_EQ(menu()->unfolded(), 1);
  EXPECT_EQ(menu()->paneRect(), menu()->placement().card);
  finger.tap(at(QStringLiteral("Select all")));
  tester.pumpAndSettle();
  EXPECT_EQ(picked, std::vector<std::string>{"Select all"});

  // A press inside the pane does not close it.
  finger.tap(menu()->placement().card.bottomLeft() + QPointF(30, -3));
  tester.pumpAndSettle();
  EXPECT_EQ(nav->currentRoute(), route.get());

  items->setValue({item("Cut"), item("Copy"), item("Paste"), item("Share")});
  EXPECT_EQ(menu()->unfolded(), 0) << "new items show the bar again at once";
  anchorRect->setValue(QRectF(100, 60, 40, 20));
  tester.pump(16ms);
  EXPECT_TRUE(menu()->placement().below) << "the bar follows the selection";
  route->_dismiss();
  tester.pumpAndSettle();
  EXPECT_NE(nav->currentRoute(), route.get());
}

}  // namespace
}  // namespace tavik
