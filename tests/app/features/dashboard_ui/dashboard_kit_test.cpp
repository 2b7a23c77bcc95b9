// The card kit's parts: the header's capped trailing row, the fit text's scale-or-cut rule, the
// switch row's taps and badge, the icon button without an action, and a picture of the parts
// in each density and brightness.
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_capped_row.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_chip.h"
#include "app/features/dashboard/ui/dashboard_fit_text.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/features/dashboard/ui/dashboard_switch.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/shapes/shape_badge.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {
namespace {

Glyph dot() { return pathGlyph({{GlyphRole::body, "M8 8h8v8H8z"}}); }

tk::WidgetRef labelled(const QString& label, tk::WidgetRef child) {
  auto s = tk::make<tk::Semantics>(tk::SemanticsProperties{.label = label}, std::move(child));
  s->container = true;
  return s;
}

class KitTest : public DashboardViewFixture {};

// The trailing actions never take more than half of the width beside the gap; they shrink as a
// whole when they need more and keep their size when they need less.
TEST_F(KitTest, HeaderActionsTakeAtMostHalfTheRow) {
  struct Case {
    double actionsWidth;
    double shownWidth;  // the header is 400 wide: 374 beside the glyph and its gap; half of 374 − 8
  } cases[] = {{100, 100}, {183, 183}, {300, 183}};
  for (const Case& c : cases) {
    auto header = tk::make<DashboardCardHeader>(dot(), "Speed");
    header->actions = {labelled("actions", tk::make<tk::SizedBox>(c.actionsWidth, 24.0))};
    show(header, DashboardDensity::standard, QSizeF(400, 24));
    auto actions = node("actions");
    ASSERT_TRUE(actions);
    EXPECT_NEAR(actions->rect.width(), c.shownWidth, 0.5) << c.actionsWidth;
    EXPECT_NEAR(actions->rect.right(), 300 + 200, 0.5) << "kept at the end";  // the box is centred in 600
  }
}

// A text whose natural width is 4/3 of the room is drawn at three quarters; a little wider it
// is cut with an ellipsis and offers a tooltip.
TEST_F(KitTest, FitTextScalesDownToThreeQuartersThenCuts) {
  const QString text = "192.168.100.200";
  double natural = 0;
  tk::TextStyle style;
  style.fontSize = 28;
  show(tk::make<tk::LayoutBuilder>([&](tk::BuildContext& context, const tk::BoxConstraints&) -> tk::WidgetRef {
    natural = tavik::MeasureScope::of(context).computeTextSize(text, style, 1).width();
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }));
  ASSERT_GT(natural, 0);
  struct Case {
    double room;
    bool cut;
  } cases[] = {{natural * 2, false}, {natural * 0.75, false}, {natural * 0.75 - 2, true}};
  for (const Case& c : cases) {
    show(tk::make<DashboardFitText>(text, style), DashboardDensity::mobile, QSizeF(c.room, 40));
    EXPECT_EQ(tester.findState<tavik::_TooltipTextState>() != nullptr, c.cut) << c.room;
    if (!c.cut) {
      tk::Element* fitted = tester.find([](tk::Element& e) { return typeid(e.widget()) == typeid(tk::FittedBox); });
      ASSERT_NE(fitted, nullptr);
      const double drawn = std::min(natural, c.room);
      EXPECT_NEAR(static_cast<tk::RenderBox*>(fitted->renderObject())->size().width(), drawn, 1.0) << c.room;
    }
  }
}

struct SwitchRowHost {
  bool value = false;
  int writes = 0;
  tk::WidgetRef row(double width = 360) {
    auto r = tk::make<DashboardSwitchRow>(dot(), "Allow LAN", value, [this](bool v) {
      value = v;
      ++writes;
    });
    r->subtitle = "Disabled";
    r->onTap = [this] {
      value = !value;
      ++writes;
    };
    return tk::make<tk::SizedBox>(width, std::nullopt, r);
  }
};

// A tap on the row's body toggles as moving the switch does: one write each.
TEST_F(KitTest, SwitchRowBodyAndSwitchBothToggle) {
  SwitchRowHost host;
  show(host.row());
  auto row = node("Allow LAN\nDisabled");
  ASSERT_TRUE(row);
  pointer.tap(QPointF(row->rect.left() + 80, row->rect.center().y()));
  tester.pumpAndSettle();
  EXPECT_EQ(host.writes, 1);
  EXPECT_TRUE(host.value);
  show(host.row());
  // The switch is part of the row's node (checked as it is), not a node of its own.
  const tk::SemanticsNode t = tree();
  EXPECT_EQ(t.find([](const tk::SemanticsNode& n) { return n.label == "Allow LAN" && !n.isButton; }), nullptr);
  auto* sw = dynamic_cast<tk::RenderBox*>(tester.findWidget<tavik::Switch>()->renderObject());
  ASSERT_NE(sw, nullptr);
  pointer.tap(sw->localToGlobal(QPointF(sw->size().width() / 2, sw->size().height() / 2)));
  tester.pumpAndSettle();
  EXPECT_EQ(host.writes, 2);
  EXPECT_FALSE(host.value);
}

int badgesShown(tk::ViewTester& tester) {
  return int(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(tavik::ShapeBadge); }).size());
}

// The badge cross-fades for 300 ms; with reduced motion it changes at once.
TEST_F(KitTest, SwitchRowBadgeCrossFadesUnlessMotionIsReduced) {
  for (bool reduced : {false, true}) {
    auto value = std::make_shared<tk::ValueNotifier<bool>>(false);
    show(tk::make<tk::ValueListenableBuilder<bool>>(value, [](tk::BuildContext&, const bool& on, const tk::WidgetRef&) -> tk::WidgetRef {
      return tk::make<tk::SizedBox>(360.0, std::nullopt, tk::make<DashboardSwitchRow>(dot(), "TUN", on, [](bool) {}));
    }));
    tk::MediaQueryData media = tester.mediaData();
    media.disableAnimations = reduced;
    tester.setMediaData(media);
    tester.pumpAndSettle();
    value->setValue(true);
    tester.pump();
    tester.pump(std::chrono::milliseconds(150));
    EXPECT_EQ(badgesShown(tester), reduced ? 1 : 2) << reduced;
    tester.pumpAndSettle();
    EXPECT_EQ(badgesShown(tester), 1) << reduced;
  }
}

TEST_F(KitTest, IconButtonWithoutAnActionIsDisabled) {
  int presses = 0;
  for (bool withAction : {true, false}) {
    std::function<void()> action;
    if (withAction) action = [&] { ++presses; };
    show(tk::make<DashboardIconButton>(dot(), "Copy", action));
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* n = t.find([](const tk::SemanticsNode& x) { return x.rect.size() == QSizeF(32, 32); });
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->hint, "Copy");
    EXPECT_EQ(n->isEnabled, withAction);
    EXPECT_EQ(n->rect.size(), QSizeF(32, 32));
    pointer.tap(n->rect.center());
    tester.pumpAndSettle();
  }
  EXPECT_EQ(presses, 1);
}

// Every title must fit beside the icon: the room is the width less the padding, the icon, 24 of
// gaps and 52 of switch.
TEST_F(KitTest, IconFitsOnlyWhenEveryTitleFits) {
  double titleWidth = 0;
  std::vector<std::pair<double, bool>> results;
  const QStringList titles{"System proxy", "TUN"};
  const tk::EdgeInsets padding = tk::EdgeInsets::only(10, 10, 12, 10);
  show(tk::make<tk::LayoutBuilder>([&](tk::BuildContext& context, const tk::BoxConstraints&) -> tk::WidgetRef {
    titleWidth = tavik::MeasureScope::of(context).computeTextSize("System proxy", DashboardText::mobileCardTitle(context), 1).width();
    const double exact = titleWidth + 22 + 38 + 24 + 52;
    for (double w : {exact + 1, exact, exact - 1})
      results.emplace_back(w, DashboardSwitchRow::iconFits(context, padding, titles, 38, w));
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].second);
  EXPECT_TRUE(results[1].second);
  EXPECT_FALSE(results[2].second);
}

// The parts together on a card: a header with a chip and an action, chips of every tone, a fit
// text and switch rows on and off.
TEST_F(KitTest, Pictures) {
  const std::pair<DashboardDensity, const char*> densities[] = {
      {DashboardDensity::mobile, "mobile"}, {DashboardDensity::compact, "compact"}, {DashboardDensity::standard, "standard"}};
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    for (auto [density, name] : densities) {
      auto header = tk::make<DashboardCardHeader>(dot(), "Status");
      auto running = tk::make<DashboardChip>("Running", DashboardChipTone::ok);
      running->dot = true;
      header->afterTitle = {running};
      header->actions = {tk::make<DashboardIconButton>(dot(), "Copy", [] {})};
      header->chevron = true;
      auto chips = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<DashboardChip>("Idle"),
                                                                tk::make<DashboardChip>("Warn", DashboardChipTone::warn)});
      chips->spacing = 6;
      auto on = tk::make<DashboardSwitchRow>(dot(), "TUN", true, [](bool) {});
      on->subtitle = "Enabled";
      auto off = tk::make<DashboardSwitchRow>(dot(), "System proxy", false, [](bool) {});
      off->subtitle = "Disabled";
      auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
          header, chips, tk::make<tk::Builder>([](tk::BuildContext& context) -> tk::WidgetRef {
            return tk::make<DashboardFitText>("192.168.1.20", DashboardText::figure(context, tavik::AppTextStyle::title1));
          }),
          on, off});
      column->spacing = 8;
      column->mainAxisSize = tk::MainAxisSize::min;
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      show(tk::make<DashboardCard>(column), density, QSizeF(320, 300), brightness);
      tavik::expectMatchesReference(tester.render(), (std::string("dashboard_kit_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
