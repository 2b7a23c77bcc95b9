// A dashboard card: pressable only with a tap action, one labelled container without, and laid
// out with the density's padding.
#include <gtest/gtest.h>

#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

class CardFixture : public ::testing::Test {
 protected:
  // Each test gets a container of its own, so nothing stored by one test reaches the next.
  void SetUp() override { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  // The order matters: an empty box replaces the card while the container still exists, so widgets
  // that let go of their providers find them there. The focus manager is shared by the whole
  // process, so focus goes back to its root scope before the next test.
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }
  // Content of a fixed 100 by 40 makes the card's size depend on its padding alone. Without
  // `tappable`, onTap stays unset, which is the case that must not be a button.
  tk::WidgetRef card(bool tappable) {
    auto c = tk::make<DashboardCard>(tk::make<tk::SizedBox>(100.0, 40.0));
    c->semanticLabel = "Traffic";
    if (tappable) c->onTap = [this] { ++taps; };
    return c;
  }
  // Builds the whole app around the card, with the shared navigator key, and centres it in the
  // view. It returns once animations have settled, so positions read afterwards are final.
  void show(DashboardDensity density, tk::WidgetRef child, tk::Brightness brightness = tk::Brightness::light) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the navigator keeps its first home
    theme = tavik::ThemeData::create({.brightness = brightness});
    auto app = tk::make<tavik::TavikApp>(theme);
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<tk::Center>(tk::make<DashboardDensityScope>(density, 1.0, std::move(child)));
    tester.pumpWidget(app);
    tester.pumpAndSettle();
  }
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  // The result points into `t`, so the caller keeps the tree in a local for as long as it uses the
  // node. It is null when no node has the label.
  static const tk::SemanticsNode* cardNode(const tk::SemanticsNode& t) {
    return t.find([](const tk::SemanticsNode& n) { return n.label == "Traffic"; });
  }

  tavik::ThemeDataRef theme;
  tk::ViewTester tester{QSizeF(400, 300)};
  // Built from `tester`, so it has to be declared after it: members are initialised in the order
  // of their declaration.
  tk::PointerTester pointer{tester};
  int taps = 0;
};

TEST_F(CardFixture, WithATapActionItIsPressable) {
  show(DashboardDensity::standard, card(true));
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* node = cardNode(t);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isButton);
  pointer.tap(node->rect.center());
  tester.pumpAndSettle();
  EXPECT_EQ(taps, 1);
}

TEST_F(CardFixture, WithoutATapActionItIsOneLabelledContainer) {
  show(DashboardDensity::standard, card(false));
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* node = cardNode(t);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->isButton);
  // The middle of the 400 by 300 view, where the card is centred, so the tap does land on it and
  // still counts nothing.
  pointer.tap(QPointF(200, 150));
  tester.pumpAndSettle();
  EXPECT_EQ(taps, 0);
}

// The sizes are the content plus both paddings: mobile adds 44 by 40 to 100 by 40 and gives 144 by
// 80, compact adds 40 by 32 and standard 40 by 36.
TEST_F(CardFixture, TheDensityPicksThePadding) {
  struct Case {
    DashboardDensity density;
    QSizeF size;  // 100 × 40 of content and the padding on both sides
  } cases[] = {{DashboardDensity::mobile, {144, 80}},
               {DashboardDensity::compact, {140, 72}},
               {DashboardDensity::standard, {140, 76}}};
  for (const Case& c : cases) {
    show(c.density, card(false));
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node = cardNode(t);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->rect.size(), c.size) << int(c.density);
  }
}

// A card whose content changes every second (a figure, a chart) redraws its content's area
// alone: its shadows, and the page beneath them, stay as they were drawn. With an outline too.
TEST_F(CardFixture, NewContentRedrawsInsideTheCardAlone) {
  // The builder holds `fill` by reference and reads it on every build, so a change made through
  // `rebuild` reaches the next frame.
  QColor fill(0x20, 0x60, 0xa0);
  tk::StatefulBuilder::SetState rebuild;
  auto content = tk::make<tk::StatefulBuilder>([&](tk::BuildContext&, const tk::StatefulBuilder::SetState& set) -> tk::WidgetRef {
    // Kept so that the test can ask for a rebuild of this content from outside, without pumping a
    // new tree, which would redraw more than the card.
    rebuild = set;
    auto c = tk::make<DashboardCard>(tk::make<tk::SizedBox>(100.0, 40.0, tk::ColoredBox(fill)));
    c->semanticLabel = "Traffic";
    c->side = tk::BorderSide{QColor(0x80, 0x80, 0x80), 1.0, -1.0};
    return c;
  });
  show(DashboardDensity::standard, content);
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* node = cardNode(t);
  ASSERT_NE(node, nullptr);
  // Rounded outwards to whole pixels, since damage is counted in whole pixels and a card edge may
  // fall inside one.
  const QRect card = node->rect.toAlignedRect();
  rebuild([&] { fill = QColor(0xc0, 0x40, 0x20); });
  // Taken before the pump, so that the check after it proves a new frame was drawn and
  // lastDamage() belongs to that frame, not to the first drawing of the page.
  const int frames = tester.view().framesDrawn();
  tester.pump();
  ASSERT_GT(tester.view().framesDrawn(), frames);
  const QRect changed = tester.view().lastDamage();
  // Empty damage would mean the new colour was never drawn, and the containment check would then
  // prove nothing about where it went.
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_TRUE(card.contains(changed)) << "card " << card.x() << "," << card.y() << " " << card.width() << "x" << card.height()
                                      << ", changed " << changed.x() << "," << changed.y() << " " << changed.width() << "x"
                                      << changed.height();
}

// The card's shape, fill, resting shadows and an outline, in each density and brightness.
TEST_F(CardFixture, Pictures) {
  const std::pair<DashboardDensity, const char*> densities[] = {
      {DashboardDensity::mobile, "mobile"}, {DashboardDensity::compact, "compact"}, {DashboardDensity::standard, "standard"}};
  // Every density is drawn in both tones, six references in all, with names such as
  // "dashboard_card_compact_dark".
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    for (auto [density, name] : densities) {
      auto c = tk::make<DashboardCard>(tk::make<tk::SizedBox>(220.0, 120.0));
      c->semanticLabel = "Traffic";
      c->side = tk::BorderSide{QColor(0x80, 0x80, 0x80), 1.0, -1.0};
      show(density, c, brightness);
      tavik::expectMatchesReference(tester.render(), (std::string("dashboard_card_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
