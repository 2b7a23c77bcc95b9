// The group tabs strip: the "Proxy group" menu of every group once the tabs overflow, a long
// name cut to the label limit, the highlight following the controller with only two tabs
// rebuilt, widths measured again only when the text settings change, the end edge fading only
// while tabs lie beyond it, and the label's colour running over 200 ms.

#include "app/features/proxies/ui/group_tabs.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

QList<Group> groupsNamed(const QList<QString>& names) {
  QList<Group> out;
  for (const QString& n : names) {
    Group g;
    g.name = n;
    out.append(g);
  }
  return out;
}

QList<Group> numbered(int count) {
  QList<QString> names;
  for (int i = 1; i <= count; ++i) names.append(u"Group %1"_qs.arg(i));
  return groupsNamed(names);
}

class GroupTabsTest : public ::testing::Test {
 protected:
  void SetUp() override { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    controller.reset();
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }
  void show(const QList<Group>& groups, int index = 0, double textScale = 1, tk::Brightness brightness = tk::Brightness::light) {
    if (!controller || controller->length() != groups.size())
      controller = std::make_unique<tavik::TabController>(index, int(groups.size()), tk::PlainTickerProvider::shared());
    theme = tavik::ThemeData::create({.brightness = brightness});
    auto app = tk::make<tavik::TavikApp>(theme);
    app->navigatorKey = tavik::rootNavigatorKey();
    // The navigator keeps the first home: later groups reach the tabs through the holder.
    current = groups;
    revision->setValue(revision->value() + 1);
    app->home = tk::make<tk::ValueListenableBuilder<int>>(revision, [this](tk::BuildContext&, const int&, const tk::WidgetRef&) -> tk::WidgetRef {
      return tk::make<tk::Align>(tk::Alignment::topCenter(), tk::make<GroupTabs>(controller.get(), current));
    });
    if (!shown) tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    shown = true;
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(textScale);
    tester.setMediaData(media);
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  GroupTabsState& tabs() { return *tester.findState<GroupTabsState>(); }
  tk::SemanticsNode tree() { return tk::buildSemanticsTree(tester.view().renderView()); }
  const tk::SemanticsNode* button(const tk::SemanticsNode& t, const QString& label) {
    // An icon button reads its tooltip as its hint.
    return t.find([&](const tk::SemanticsNode& n) { return n.isButton && (n.label == label || n.hint == label); });
  }
  std::map<int, int> tabBuilds() {
    std::map<int, int> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<_GroupTabState*>(x.stateBase()) != nullptr; }))
      out[static_cast<const _GroupTab&>(e->widget()).index] = static_cast<_GroupTabState*>(e->stateBase())->builds();
    return out;
  }

  // The colour the label of the tab named `name` is drawn in now.
  QColor labelColor(const QString& name) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* text = dynamic_cast<const tavik::EmojiText*>(&x.widget());
      return text && text->text == name;
    });
    if (!e) return {};
    return static_cast<const tavik::EmojiText&>(e->widget()).style->color.value_or(QColor());
  }
  // The strip's rectangle in the view.
  QRectF stripRect() {
    tk::Element* mask = tester.findWidget<tk::ShaderMask>();
    auto& box = static_cast<tk::RenderBox&>(*mask->findRenderObject());
    return QRectF(box.localToGlobal(QPointF()), box.size());
  }
  // Jumps the strip and lets the frames it asks for run.
  void scrollStripTo(double offset) {
    tabs().strip()->jumpTo(offset);
    tester.pumpAndSettle();
  }

  tavik::ThemeDataRef theme;
  tk::ViewTester tester{QSizeF(800, 400)};
  tk::PointerTester pointer{tester};
  std::unique_ptr<tavik::TabController> controller;
  QList<Group> current;
  std::shared_ptr<tk::ValueNotifier<int>> revision = std::make_shared<tk::ValueNotifier<int>>(0);
  bool shown = false;
};

TEST_F(GroupTabsTest, OverflowingTabsOfferEveryGroupInTheProxyGroupMenu) {
  show(numbered(12), 2);
  ASSERT_TRUE(tabs().overflowing());
  EXPECT_GT(tabs().fade(), 0) << "more tabs lie beyond the end";
  tk::SemanticsNode t = tree();
  const tk::SemanticsNode* more = button(t, u"Proxy group"_qs);
  ASSERT_NE(more, nullptr);
  pointer.tap(more->rect.center());
  tester.pumpAndSettle();

  t = tree();
  for (int i = 1; i <= 12; ++i) {
    const QString name = u"Group %1"_qs.arg(i);
    const tk::SemanticsNode* item =
        t.find([&](const tk::SemanticsNode& n) { return n.label == name && n.checked.has_value(); });
    if (i <= 7) {
      ASSERT_NE(item, nullptr) << name.toStdString() << " in the menu's first seven rows";
      EXPECT_EQ(*item->checked, i == 3) << name.toStdString();
    }
  }
  const tk::SemanticsNode* pick = t.find([](const tk::SemanticsNode& n) { return n.label == u"Group 6"_qs && n.checked.has_value(); });
  ASSERT_NE(pick, nullptr);
  pointer.tap(pick->rect.center());
  tester.pumpAndSettle();
  EXPECT_EQ(controller->index(), 5);
  EXPECT_EQ(tabs().selected(), 5);
  // The chosen tab is centred in the strip.
  const tk::ScrollPosition& strip = tabs().strip()->position();
  const GroupTabExtents& e = tabs().extents();
  const double centre = e.starts[5] + kGroupTabStripInset + e.widths[5] / 2 - strip.pixels();
  EXPECT_NEAR(centre, strip.viewportDimension() / 2, 1);
}

TEST_F(GroupTabsTest, ASingleGroupThatFitsHasNoMenuAndNoFade) {
  show(numbered(1));
  EXPECT_FALSE(tabs().overflowing());
  EXPECT_EQ(tabs().fade(), 0);
  EXPECT_EQ(button(tree(), u"Proxy group"_qs), nullptr);
}

TEST_F(GroupTabsTest, ANameWiderThanTheLabelLimitIsCut) {
  const QString longName = u"Very long group name "_qs.repeated(8);
  show(groupsNamed({u"A"_qs, longName}));
  const GroupTabExtents& e = tabs().extents();
  EXPECT_DOUBLE_EQ(e.widths[1], kGroupTabLabelMaxWidth + 32);
  EXPECT_DOUBLE_EQ(e.starts[1], e.widths[0] + kGroupTabGap);
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* tab = t.find([&](const tk::SemanticsNode& n) { return n.isButton && n.label.startsWith(u"Very long"_qs); });
  ASSERT_NE(tab, nullptr);
  EXPECT_NEAR(tab->rect.width(), kGroupTabLabelMaxWidth + 32, 0.5);
}

TEST_F(GroupTabsTest, MovingTheHighlightRebuildsTwoTabsAndOnlyTextSettingsMeasureAgain) {
  show(numbered(4), 0);
  const int measured = tabs().measurements();
  const std::map<int, int> before = tabBuilds();
  controller->animateTo(2);
  tester.pumpAndSettle();
  const std::map<int, int> after = tabBuilds();
  for (const auto& [index, builds] : after)
    EXPECT_EQ(builds - before.at(index), index == 0 || index == 2 ? 1 : 0) << "tab " << index;
  EXPECT_EQ(tabs().measurements(), measured) << "a page change measures nothing";

  const double width = tabs().extents().widths[0];
  show(numbered(4), 2, 1.5);
  EXPECT_EQ(tabs().measurements(), measured + 1);
  EXPECT_GT(tabs().extents().widths[0], width);
}

TEST_F(GroupTabsTest, NamesAreKeptAcrossBuildsUntilTheGroupsChange) {
  const QList<Group> groups = numbered(3);
  show(groups);
  const QList<QString> held = tabs().names();
  const int measured = tabs().measurements();
  show(groups);                // the same groups again
  show(numbered(3));           // equal groups in a new list
  EXPECT_TRUE(tabs().names().isSharedWith(held)) << "equal groups keep the names taken first";
  EXPECT_EQ(tabs().measurements(), measured);

  // A renamed group reaches the tab, its width and the names; the tab count stays.
  show(groupsNamed({u"Group 1"_qs, u"Renamed to something longer"_qs, u"Group 3"_qs}));
  EXPECT_EQ(tabs().names(), (QList<QString>{u"Group 1"_qs, u"Renamed to something longer"_qs, u"Group 3"_qs}));
  EXPECT_EQ(tabs().measurements(), measured + 1);
  const tk::SemanticsNode t = tree();
  EXPECT_NE(t.find([](const tk::SemanticsNode& n) { return n.isButton && n.label == u"Renamed to something longer"_qs; }), nullptr);
  EXPECT_EQ(t.find([](const tk::SemanticsNode& n) { return n.isButton && n.label == u"Group 2"_qs; }), nullptr);
}

TEST_F(GroupTabsTest, TheEndFadesOnlyWhileTabsLieBeyondIt) {
  show(numbered(12));
  ASSERT_TRUE(tabs().overflowing());
  const double max = tabs().strip()->position().maxScrollExtent();
  ASSERT_GT(max, 24);
  // Scrolling to the end removes the fade; scrolling back brings it in over the last 24 pixels.
  struct Case {
    double offset, fade;
  } cases[] = {{max, 0}, {max - 6, 0.25}, {max - 12, 0.5}, {max - 24, 1}, {0, 1}, {max, 0}};
  for (const Case& c : cases) {
    scrollStripTo(c.offset);
    EXPECT_DOUBLE_EQ(tabs().fade(), c.fade) << "at " << c.offset << " of " << max;
  }

  // What is painted: with the fade full, a tab lying under the last 24 pixels shows its fill where
  // the fade starts and only the page at the strip's end; scrolled to the end, the last tab
  // reaches the end unfaded. (Sampled above the labels, where a tab shows only its fill.)
  const QRectF strip = stripRect();
  const int end = int(strip.right()) - 2, top = int(strip.top()) + 4, middle = int(strip.center().y());
  const QPoint page(end, int(strip.bottom()) + 40);
  auto fromPage = [&](const QImage& shot, QPoint p) {
    const QRgb a = shot.pixel(p), b = shot.pixel(page);
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
  };
  scrollStripTo(0);
  QImage shot = tester.render();
  ASSERT_EQ(shot.devicePixelRatio(), 1);
  ASSERT_GE(fromPage(shot, QPoint(end - 22, top)), 8) << "a tab's fill lies where the fade begins";
  EXPECT_LE(fromPage(shot, QPoint(end, top)), 4) << "faded out at the end edge";
  scrollStripTo(max);
  shot = tester.render();
  EXPECT_GE(fromPage(shot, QPoint(end, middle)), 8) << "the last tab shows at the end, unfaded";
}

TEST_F(GroupTabsTest, TheLabelColourRunsLinearlyOver200Milliseconds) {
  show(numbered(3), 0);
  const QColor selected = theme->colorScheme.onPrimary, unselected = theme->colorScheme.onSurfaceVariant;
  ASSERT_NE(selected, unselected);
  EXPECT_EQ(labelColor(u"Group 1"_qs), selected);
  EXPECT_EQ(labelColor(u"Group 2"_qs), unselected);

  controller->animateTo(1);
  // Frames of 10 ms on the view's clock until the new tab's label has its colour.
  std::vector<QColor> incoming, outgoing;
  for (int frame = 0; frame < 40 && (incoming.empty() || incoming.back() != selected); ++frame) {
    tester.pump(10ms);
    incoming.push_back(labelColor(u"Group 2"_qs));
    outgoing.push_back(labelColor(u"Group 1"_qs));
  }
  ASSERT_EQ(incoming.back(), selected);
  EXPECT_EQ(outgoing.back(), unselected);
  // The frames between the two ends, about 20 of them, each moving the colour by the same step
  // (read on the channel the two colours differ most in); the old tab's label runs back alike.
  auto channel = [&](const QColor& c) {
    const double dr = std::abs(selected.redF() - unselected.redF()), dg = std::abs(selected.greenF() - unselected.greenF()),
                 db = std::abs(selected.blueF() - unselected.blueF());
    return dr >= dg && dr >= db ? c.redF() : dg >= db ? c.greenF() : c.blueF();
  };
  const double span = channel(selected) - channel(unselected);
  ASSERT_GT(std::abs(span), 0.2);
  std::vector<double> between;
  for (size_t i = 0; i < incoming.size(); ++i) {
    EXPECT_NEAR(channel(incoming[i]) + channel(outgoing[i]), channel(selected) + channel(unselected), 0.006) << "frame " << i;
    if (incoming[i] != unselected && incoming[i] != selected) between.push_back(channel(incoming[i]));
  }
  ASSERT_GE(between.size(), 17u) << "the change takes 200 ms, not a jump";
  EXPECT_LE(between.size(), 21u);
  for (size_t i = 1; i < between.size(); ++i) EXPECT_NEAR(between[i] - between[i - 1], span / 20, 0.006) << "linear, frame " << i;

  // Without animations the colour changes at once.
  tk::MediaQueryData media = tester.mediaData();
  media.disableAnimations = true;
  tester.setMediaData(media);
  tester.pump();
  controller->animateTo(0);
  tester.pump();
  tester.pump(16ms);
  EXPECT_EQ(labelColor(u"Group 1"_qs), selected);
  EXPECT_EQ(labelColor(u"Group 3"_qs), unselected);
}

// The selected tab's fill is a full pill at its height: its ends are half circles, reaching the
// tab's end at mid-height and leaving the corner beyond the circle's arc empty.
TEST_F(GroupTabsTest, ATabIsAFullPillAtItsHeight) {
  for (const double textScale : {1.0, 1.6}) {
    SCOPED_TRACE(textScale);
    show(numbered(3), 0, textScale);
    const QImage shot = tester.render();
    const QColor primary = theme->colorScheme.primary;
    auto filled = [&](double x, double y) {
      const QColor c = shot.pixelColor(int(std::floor(x)), int(std::floor(y)));
      return std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) + std::abs(c.blue() - primary.blue()) < 24;
    };
    // The fill's box, found from the tab's edges inwards (the label lies in its middle): its
    // first and last columns on the middle row, its first and last rows on the middle column.
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* tab = button(t, u"Group 1"_qs);
    ASSERT_NE(tab, nullptr);
    const int midY = int(tab->rect.center().y()), midX = int(tab->rect.center().x());
    int left = int(tab->rect.left()), right = int(tab->rect.right()), top = int(tab->rect.top()), bottom = int(tab->rect.bottom());
    while (left < midX && !filled(left, midY)) ++left;
    while (right > midX && !filled(right, midY)) --right;
    while (top < midY && !filled(midX, top)) ++top;
    while (bottom > midY && !filled(midX, bottom)) --bottom;
    const double r = (bottom - top + 1) / 2.0;
    ASSERT_GT(r, 10);
    ASSERT_GT(right - left + 1, 2 * r);
    // On the left end's circle, 45 degrees up: just outside the arc is empty, just inside filled.
    const double cx = left + r, cy = top + r, k = std::sqrt(0.5);
    EXPECT_FALSE(filled(cx - (r + 1.5) * k, cy - (r + 1.5) * k)) << "the corner beyond the arc";
    EXPECT_TRUE(filled(cx - (r - 1.5) * k, cy - (r - 1.5) * k)) << "inside the arc";
    EXPECT_FALSE(filled(right + 1 - r + (r + 1.5) * k, cy + (r + 1.5) * k)) << "the opposite corner";
  }
}

TEST_F(GroupTabsTest, Pictures) {
  for (const auto& [brightness, name] :
       {std::pair{tk::Brightness::light, "group_tabs_light"}, std::pair{tk::Brightness::dark, "group_tabs_dark"}}) {
    show(numbered(12), 1, 1, brightness);
    tavik::expectMatchesReference(tester.render().copy(0, 0, 800, 80), name);
  }
}

}  // namespace
}  // namespace ov::testing
