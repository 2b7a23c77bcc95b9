// The list view of unfolding groups against the real core: what folded and unfolded headers
// offer, a toggle through the header, the scroll to a selected member at the group's offset
// plus its rows, only the rows in view laid out while a long group unfolds, and the scroll
// offset kept across a page switch.

#include "app/features/proxies/ui/proxies_list_view.h"

#include "app/features/proxies/ui/proxy_card.h"
#include "app/features/proxies/ui/proxy_metrics.h"
#include "app/providers/proxy_view_state.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/unfold/unfold_sliver.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/widgets/page_storage.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

class ProxiesListViewTest : public ProxiesViewFixture {
 protected:
  // "Small" of three members and "Big" of 100, both Selectors over the SOCKS5 proxies.
  void loadGroups(const OrderedMap<QString, QString>& selected = {}) {
    QString big;
    for (int i = 1; i <= 100; ++i) big += (i > 1 ? u", p"_qs : u"p"_qs) + QString::number(i);
    loadProfile(socksProxies(100) + u"proxy-groups:\n  - {name: Small, type: select, proxies: [p1, p2, p3]}\n"_qs +
                    u"  - {name: Big, type: select, proxies: ["_qs + big + u"]}\nrules:\n  - MATCH,DIRECT\n"_qs,
                selected);
    readGroups();
  }
  void showList() {
    auto storage = tk::make<tk::PageStorage>(bucket, tk::make<ProxiesListView>());
    show(storage);
  }
  ProxiesListViewState& list() { return *tester.findState<ProxiesListViewState>(); }
  std::vector<QString> buttonsIn(const QString& prefix) {
    std::vector<QString> out;
    const tk::SemanticsNode t = tree();
    for (const tk::SemanticsNode* n : all([](const tk::SemanticsNode& x) { return x.isButton; }, t))
      if (n->hint.startsWith(prefix) || n->label.startsWith(prefix)) out.push_back(n->hint.isEmpty() ? n->label : n->hint);
    return out;
  }
  int builtCards() {
    return int(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(ProxyCard); }).size());
  }
  // Tap the unfold chevron of the header that reads `group`.
  bool toggle(const QString& group, const QString& tooltip) {
    const tk::SemanticsNode t = tree();
    // The header reads its monogram, name, selected proxy and (folded) type.
    const tk::SemanticsNode* header =
        t.find([&](const tk::SemanticsNode& n) { return n.isButton && n.label.split(u'\n').contains(group); });
    if (!header) return false;
    const tk::SemanticsNode* chevron = header->find([&](const tk::SemanticsNode& n) { return n.isButton && n.hint == tooltip; });
    if (!chevron) return false;
    pointer.tap(chevron->rect.center());
    return true;
  }
  tk::PageStorageBucketRef bucket = std::make_shared<tk::PageStorageBucket>();
};

TEST_F(ProxiesListViewTest, FoldedHeadersReadTheirTypeAndUnfoldedOnesOfferTheirActions) {
  resize(QSizeF(600, 700));
  loadGroups({{u"Small"_qs, u"p2"_qs}});
  showList();
  EXPECT_TRUE(shows(u"S\nSmall\np2\nSelector"_qs)) << "a folded header reads its monogram, name, selection and type";
  EXPECT_EQ(builtCards(), 0);

  ASSERT_TRUE(toggle(u"Small"_qs, u"Expand"_qs));
  settle();
  EXPECT_TRUE(stored()->unfoldSet.contains(u"Small"_qs));
  EXPECT_EQ(builtCards(), 3);
  const tk::SemanticsNode t = tree();
  for (const char* action : {"Collapse", "Scroll to selected", "Delay test"})
    EXPECT_NE(t.find([&](const tk::SemanticsNode& n) { return n.isButton && n.hint == QLatin1String(action); }), nullptr) << action;

  ASSERT_TRUE(toggle(u"Small"_qs, u"Collapse"_qs));
  settle();
  EXPECT_FALSE(stored()->unfoldSet.contains(u"Small"_qs));
  EXPECT_EQ(builtCards(), 0) << "a folded group drops its body";
}

TEST_F(ProxiesListViewTest, ScrollingToTheSelectedMemberLandsAtTheGroupOffsetPlusItsRows) {
  resize(QSizeF(600, 700));
  loadGroups({{u"Big"_qs, u"p8"_qs}});  // member 7
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"Small"_qs, u"Big"_qs});
  showList();
  ASSERT_EQ(list().layout().columns, 3);
  const double target = list().groupOffset(u"Big"_qs) + 2 * getRowExtent(proxyLineHeightsOf(list().context()), ProxyCardType::standard);
  ASSERT_GT(list().groupOffset(u"Big"_qs), 0);

  list().scrollToGroupSelected(u"Big"_qs);
  tester.pump();
  tester.pump(150ms);
  const double halfWay = list().controller()->offset();
  EXPECT_GT(halfWay, 0);
  EXPECT_LT(halfWay, target);
  tester.pump(150ms);
  EXPECT_NEAR(list().controller()->offset(), target, 0.5) << "there in 300 ms";

}

TEST_F(ProxiesListViewTest, ALongGroupUnfoldsOnlyTheRowsInViewThenTakesItsFullExtent) {
  resize(QSizeF(600, 700));
  loadGroups();
  showList();
  const double foldedMax = list().controller()->position().maxScrollExtent();
  ASSERT_TRUE(toggle(u"Big"_qs, u"Expand"_qs));
  tk::Element* grid = nullptr;
  for (int frame = 0; frame < 20 && !grid; ++frame) {
    QCoreApplication::processEvents();
    tester.pump(16ms);
    grid = tester.findWidget<tk::SliverGrid>();
  }
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(list().motionOf(u"Big"_qs)->status(), tk::AnimationStatus::completed) << "still unfolding";
  auto& render = static_cast<tk::RenderSliverGrid&>(*grid->findRenderObject());
  const double rowExtent = getRowExtent(proxyLineHeightsOf(list().context()), ProxyCardType::standard);
  const int rowsOnScreen = int(700 / rowExtent) + 1;
  EXPECT_LE(int(render.children().size()), (rowsOnScreen + 1) * 3) << "only the unfolding band is laid out";
  EXPECT_LT(builtCards(), 100);

  settle();
  const auto* body = tester.findWidget<tavik::UnfoldSliver>();
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(static_cast<tavik::RenderUnfoldSliver&>(*body->findRenderObject()).geometry().scrollExtent, 34 * rowExtent, 0.5)
      << "unfolded, the body takes its natural extent";
  EXPECT_GT(list().controller()->position().maxScrollExtent(), foldedMax);
}

TEST_F(ProxiesListViewTest, TheScrollOffsetSurvivesAPageSwitch) {
  resize(QSizeF(600, 700));
  loadGroups();
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"Big"_qs});
  showList();
  list().controller()->jumpTo(900);
  tester.pump();
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // another page
  showList();
  EXPECT_DOUBLE_EQ(list().controller()->offset(), 900);
}

TEST_F(ProxiesListViewTest, Pictures) {
  resize(QSizeF(600, 700));
  loadGroups({{u"Small"_qs, u"p2"_qs}});
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"Small"_qs});
  container().notifier(delayDataSourceProvider).setDelays({Delay{u"p1"_qs, originUrl("/ok"), 87}});
  for (const auto& [brightness, name] :
       {std::pair{tk::Brightness::light, "proxies_list_light"}, std::pair{tk::Brightness::dark, "proxies_list_dark"}}) {
    show(tk::make<tk::PageStorage>(bucket, tk::make<ProxiesListView>()), brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

}  // namespace
}  // namespace ov::testing
