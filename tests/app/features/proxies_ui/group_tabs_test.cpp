// The group tabs strip: the "Proxy group" menu of every group once the tabs overflow, a long
// name cut to the label limit, the highlight following the controller with only two tabs
// rebuilt, and widths measured again only when the text settings change.

#include "app/features/proxies/ui/group_tabs.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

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
  void show(const QList<Group>& groups, int index = 0, double textScale = 1) {
    if (!controller || controller->length() != groups.size())
      controller = std::make_unique<tavik::TabController>(index, int(groups.size()), tk::PlainTickerProvider::shared());
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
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

}  // namespace
}  // namespace ov::testing
