// The list view of unfolding groups against the real core: what folded and unfolded headers
// offer, a toggle through the header, the scroll to a selected member at the group's offset
// plus its rows, only the rows in view laid out while a long group unfolds, the scroll
// offset kept across a page switch, groups spread over lanes on wide windows, and the shadow a
// pinned header casts while it floats over its own cards.

#include "app/features/proxies/ui/proxies_list_view.h"

#include "app/features/proxies/ui/proxy_card.h"
#include "app/features/proxies/ui/proxy_metrics.h"
#include "app/providers/proxy_view_state.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/unfold/unfold_sliver.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/widgets/page_storage.h"

#include <cmath>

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
  // The header of the group named `name`, if built.
  tk::Element* headerOf(const QString& name) {
    return tester.find([&](tk::Element& e) {
      const auto* h = dynamic_cast<const ListHeader*>(&e.widget());
      return h && h->group.name == name;
    });
  }
  QRectF headerRect(const QString& name) {
    tk::Element* e = headerOf(name);
    if (!e) return {};
    auto& box = static_cast<tk::RenderBox&>(*e->findRenderObject());
    return QRectF(box.localToGlobal(QPointF()), box.size());
  }
  // The header's background: the first decorated box it builds.
  tk::BoxDecoration headerBackground(const QString& name) {
    tk::BoxDecoration out;
    bool found = false;
    std::function<void(tk::Element&)> walk = [&](tk::Element& e) {
      if (found) return;
      if (const auto* box = dynamic_cast<const tk::DecoratedBox*>(&e.widget())) {
        out = box->decoration;
        found = true;
        return;
      }
      e.visitChildren(walk);
    };
    if (tk::Element* h = headerOf(name)) walk(*h);
    return out;
  }
  // "G1" of 30 members and "G2".."G5" of three, all Selectors over the SOCKS5 proxies.
  void loadLaneGroups() {
    QString big;
    for (int i = 1; i <= 30; ++i) big += (i > 1 ? u", p"_qs : u"p"_qs) + QString::number(i);
    QString yaml = socksProxies(30) + u"proxy-groups:\n  - {name: G1, type: select, proxies: ["_qs + big + u"]}\n"_qs;
    for (int g = 2; g <= 5; ++g) yaml += u"  - {name: G%1, type: select, proxies: [p1, p2, p3]}\n"_qs.arg(g);
    loadProfile(yaml + u"rules:\n  - MATCH,DIRECT\n"_qs);
    readGroups();
  }
  // For each built card (group "." proxy), the menu region its frame last built: a new one
  // after each rebuild of the card. The regions are held, so that while a map is kept no later
  // widget can take the memory of one in it and pass for it.
  using Frames = std::map<QString, tk::WidgetRef>;
  Frames cardFrames() {
    Frames out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(ProxyCard); })) {
      const auto& card = static_cast<const ProxyCard&>(e->widget());
      tk::WidgetRef frame;
      std::function<void(tk::Element&)> walk = [&](tk::Element& x) {
        if (frame) return;
        if (typeid(x.widget()) == typeid(tavik::ContextMenuRegion)) frame = x.widgetRef();
        else x.visitChildren(walk);
      };
      walk(*e);
      out[card.groupName + u'.' + card.proxy.name] = frame;
    }
    return out;
  }
  static QList<QString> rebuilt(const Frames& before, const Frames& after) {
    QList<QString> out;
    for (const auto& [name, frame] : after)
      if (const auto it = before.find(name); it != before.end() && it->second != frame) out.append(name);
    return out;
  }
  QRectF cardRect(const QString& group, const QString& proxy) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* c = dynamic_cast<const ProxyCard*>(&x.widget());
      return c && c->groupName == group && c->proxy.name == proxy;
    });
    if (!e) return {};
    auto& box = static_cast<tk::RenderBox&>(*e->findRenderObject());
    return QRectF(box.localToGlobal(QPointF()), box.size());
  }
  tk::PageStorageBucketRef bucket = std::make_shared<tk::PageStorageBucket>();
};

TEST_F(ProxiesListViewTest, ASelectionRebuildsTheTwoCardsWhoseBadgeMovedAndAFoldElsewhereNone) {
  resize(QSizeF(600, 700));
  loadGroups();
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"Small"_qs, u"Big"_qs});
  showList();
  const auto before = cardFrames();
  ASSERT_TRUE(before.contains(u"Big.p5"_qs));
  ASSERT_TRUE(before.contains(u"Small.p1"_qs));

  // Big uses its first member until the user picks p5.
  ASSERT_TRUE(tapWhere([](const tk::SemanticsNode& n) { return n.isButton && n.label.startsWith(u"p5\n"_qs); }));
  settle();
  const auto picked = cardFrames();
  EXPECT_EQ(rebuilt(before, picked), (QList<QString>{u"Big.p1"_qs, u"Big.p5"_qs}));

  ASSERT_TRUE(toggle(u"Small"_qs, u"Collapse"_qs));
  settle();
  const auto folded = cardFrames();
  EXPECT_FALSE(folded.contains(u"Small.p1"_qs));
  EXPECT_EQ(rebuilt(picked, folded), QList<QString>{}) << "Big's cards stay as they were";
}

// The cells of a body are equally wide: 10 inside the body on either side and 8 between
// columns; the section's corners follow the text scale at half strength (24 at scale 1).
TEST_F(ProxiesListViewTest, CellsAreEquallyWideAndSectionCornersFollowTheAdaptiveScale) {
  loadGroups();
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"Small"_qs});
  struct Case {
    double textScale, radius;
  } cases[] = {{1.0, 24}, {1.5, 30}, {2.0, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textScale);
    resize(QSizeF(600, 900));
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(c.textScale);
    tester.setMediaData(media);
    showList();
    ASSERT_EQ(list().layout().columns, 3);
    const QRectF header = headerRect(u"Small"_qs);
    const QRectF a = cardRect(u"Small"_qs, u"p1"_qs), b = cardRect(u"Small"_qs, u"p2"_qs), d = cardRect(u"Small"_qs, u"p3"_qs);
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || d.isEmpty());
    EXPECT_NEAR(a.left() - header.left(), 10, 0.01);
    EXPECT_NEAR(b.left() - a.right(), 8, 0.01);
    EXPECT_NEAR(d.left() - b.right(), 8, 0.01);
    EXPECT_NEAR(header.right() - d.right(), 10, 0.01);
    EXPECT_NEAR(a.width(), b.width(), 0.01);
    EXPECT_NEAR(b.width(), d.width(), 0.01);
    const tk::BoxDecoration bg = headerBackground(u"Small"_qs);
    EXPECT_NEAR(bg.borderRadius.topLeft.x, c.radius, 1e-9);
  }
}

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

TEST_F(ProxiesListViewTest, WideWindowsSpreadTheGroupsOverEqualLanesInOrder) {
  loadLaneGroups();
  const QList<QString> names{u"G1"_qs, u"G2"_qs, u"G3"_qs, u"G4"_qs, u"G5"_qs};
  struct Case {
    double width;
    int lanes;
  } cases[] = {{600, 1}, {900, 2}, {1400, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    resize(QSizeF(c.width, 700));
    showList();
    container().notifier(viewSizeProvider).setValue(QSizeF(c.width, 700));  // what the shell reports
    settle();
    ASSERT_EQ(list().layout().lanes, c.lanes);
    // Group i lies in lane i mod lanes: the lanes are equal, side by side, in order; within a
    // lane the folded headers follow one another by equal steps.
    const QRectF first = headerRect(u"G1"_qs);
    ASSERT_FALSE(first.isEmpty());
    for (int i = 0; i < names.size(); ++i) {
      const QRectF r = headerRect(names[i]);
      const QRectF laneHead = headerRect(names[i % c.lanes]);
      EXPECT_DOUBLE_EQ(r.left(), laneHead.left()) << names[i].toStdString();
      EXPECT_DOUBLE_EQ(r.width(), first.width()) << names[i].toStdString();
      const double step = c.lanes < names.size() ? headerRect(names[c.lanes]).top() - first.top() : 0;
      EXPECT_NEAR(r.top() - laneHead.top(), (i / c.lanes) * step, 0.5) << names[i].toStdString();
      if (i < c.lanes) {
        EXPECT_DOUBLE_EQ(r.top(), first.top()) << names[i].toStdString();
      }
      if (i > 0 && i < c.lanes) {
        EXPECT_GT(r.left(), headerRect(names[i - 1]).right()) << "lanes apart, in order";
      }
    }
    if (c.lanes == 3) {
      EXPECT_NEAR(headerRect(u"G3"_qs).left() - headerRect(u"G2"_qs).left(), headerRect(u"G2"_qs).left() - first.left(), 0.5);
    }
  }

}

// In three lanes a long unfolded group moves only its own lane's later groups, to their
// arithmetic offsets; its header pins under the pinned top box while a folded one beside it
// scrolls away; a group's scroll lands at its offset, or at the end when that lies beyond it.
TEST_F(ProxiesListViewTest, ALaneKeepsTheOffsetsAndPinningOfALongUnfoldedGroup) {
  loadLaneGroups();
  resize(QSizeF(1400, 700));
  showList();
  container().notifier(viewSizeProvider).setValue(QSizeF(1400, 700));
  settle();
  ASSERT_EQ(list().layout().lanes, 3);
  // The top of the group area: G1's header, unscrolled, lies just below the pinned top box.
  const double area = headerRect(u"G1"_qs).top();
  ASSERT_GT(area, 0);
  // Every header shown and not pinned lies at the area's top plus its offset, less the scroll.
  auto expectAtTheirOffsets = [&](const QList<QString>& names) {
    const double pixels = list().controller()->offset();
    for (const QString& name : names) {
      const QRectF r = headerRect(name);
      ASSERT_FALSE(r.isEmpty()) << name.toStdString();
      EXPECT_NEAR(r.top(), area + list().groupOffset(name) - pixels, 0.5) << name.toStdString() << " at " << pixels;
    }
  };
  // All folded, nothing scrolls (and offsets read 0): G4's lies where lane 0 puts it.
  const double g2 = headerRect(u"G2"_qs).top(), g5 = headerRect(u"G5"_qs).top();
  const double g4 = headerRect(u"G4"_qs).top() - area;

  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"G1"_qs});
  settle();
  const int columns = list().layout().columns;
  const double rowExtent = getRowExtent(proxyLineHeightsOf(list().context()), ProxyCardType::standard);
  const double body = std::ceil(30.0 / columns) * rowExtent + 2;
  EXPECT_NEAR(list().groupOffset(u"G4"_qs), g4 + body, 0.5) << "G4 moves down by G1's rows";
  EXPECT_DOUBLE_EQ(headerRect(u"G5"_qs).top(), g5) << "another lane does not move";
  expectAtTheirOffsets({u"G2"_qs, u"G3"_qs, u"G5"_qs});
  EXPECT_EQ(headerOf(u"G4"_qs), nullptr) << "far past the view's end, G4's header is not built";
  // Scrolled to the end, G4 shows where its offset puts it, G1's header still pinned above.
  const tk::ScrollPosition& position = list().controller()->position();
  list().controller()->jumpTo(position.maxScrollExtent());
  tester.pump();
  expectAtTheirOffsets({u"G4"_qs});
  EXPECT_DOUBLE_EQ(headerRect(u"G1"_qs).top(), area);

  // Scrolling: G1's header stays pinned over its cards in lane 0 under the top box while G2's,
  // folded in lane 1, scrolls away.
  for (double offset : {40.0, 100.0, 300.0}) {
    SCOPED_TRACE(offset);
    list().controller()->jumpTo(offset);
    tester.pump();
    EXPECT_DOUBLE_EQ(headerRect(u"G1"_qs).top(), area);
    const QRectF r2 = headerRect(u"G2"_qs);
    if (!r2.isEmpty()) {
      EXPECT_DOUBLE_EQ(r2.top(), g2 - offset);
    }
  }
  // G4's offset lies beyond the end: its scroll lands at the end, G4 shown at its offset.
  list().controller()->jumpTo(0);
  tester.pump();
  list().scrollToGroupSelected(u"G4"_qs);
  tester.pumpAndSettle();
  ASSERT_LT(position.maxScrollExtent(), list().groupOffset(u"G4"_qs));
  EXPECT_DOUBLE_EQ(list().controller()->offset(), position.maxScrollExtent());
  expectAtTheirOffsets({u"G4"_qs});
}

TEST_F(ProxiesListViewTest, APinnedHeaderCastsItsShadowOnlyWhileItFloatsOverItsOwnCards) {
  // A short window with unfolded groups below G1, so that every offset up to G1's end is reachable.
  resize(QSizeF(600, 400));
  loadLaneGroups();
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"G1"_qs, u"G2"_qs, u"G3"_qs, u"G4"_qs, u"G5"_qs});
  for (const tk::Brightness brightness : {tk::Brightness::light, tk::Brightness::dark}) {
    const bool dark = brightness == tk::Brightness::dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    show(tk::make<tk::PageStorage>(bucket, tk::make<ProxiesListView>()), brightness);
    list().controller()->jumpTo(0);
    tester.pump();
    const tavik::ColorScheme scheme = tavik::Theme::of(list().context())->colorScheme;
    const double k = dark ? 3 : 1;
    // Where G1's header meets the pinned top: its top unscrolled less its top once pinned.
    const double unscrolled = headerRect(u"G1"_qs).top();
    list().controller()->jumpTo(100);
    tester.pump();
    const double start = unscrolled - headerRect(u"G1"_qs).top();
    ASSERT_GE(start, 0);
    const double rowExtent = getRowExtent(proxyLineHeightsOf(list().context()), ProxyCardType::standard);
    const double body = std::ceil(30.0 / list().layout().columns) * rowExtent + 2;
    // s: how far the group's top has passed under the pinned header.
    struct Case {
      double s, floating, lift;
    } cases[] = {{0, 0, 0}, {8, 0.5, 0.5}, {16, 1, 1}, {100, 1, 1}, {body - 4, 1, 0.25}, {body - 1, 1, 1.0 / 16}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.s);
      list().controller()->jumpTo(start + c.s);
      tester.pump();
      ASSERT_DOUBLE_EQ(list().controller()->offset(), start + c.s);
      const auto& header = static_cast<const ListHeader&>(headerOf(u"G1"_qs)->widget());
      EXPECT_NEAR(header.floating, c.floating, 1e-9);
      EXPECT_NEAR(header.lift, c.lift, 1e-9);
      const tk::BoxDecoration bg = headerBackground(u"G1"_qs);
      if (c.lift == 0) {
        EXPECT_TRUE(bg.boxShadow.empty());
        continue;
      }
      ASSERT_EQ(bg.boxShadow.size(), 2u);
      EXPECT_NEAR(bg.boxShadow[0].color.alphaF(), scheme.shadow.alphaF() * 0.08 * k * c.lift, 0.002);
      EXPECT_EQ(bg.boxShadow[0].offset, QPointF(0, 4));
      EXPECT_EQ(bg.boxShadow[0].blurRadius, 16);
      EXPECT_NEAR(bg.boxShadow[1].color.alphaF(), scheme.shadow.alphaF() * 0.04 * k * c.lift, 0.002);
      EXPECT_EQ(bg.boxShadow[1].offset, QPointF(0, 1));
      EXPECT_EQ(bg.boxShadow[1].blurRadius, 3);
      EXPECT_EQ(bg.boxShadow[0].spreadRadius + bg.boxShadow[1].spreadRadius, 0);
      EXPECT_EQ(QColor(bg.boxShadow[0].color.rgb()), QColor(scheme.shadow.rgb()));
      // Floating, the header takes the card level in the light brightness and block in the dark.
      EXPECT_EQ(bg.color, tavik::SurfaceLevelExt::colorOf(dark ? tavik::SurfaceLevel::block : tavik::SurfaceLevel::card, scheme));
    }
    // The picture of the floating header over the cards it pins above.
    list().controller()->jumpTo(start + 100);
    tester.pump();
    // The top box is part of the picture: the header pins under it, the filler above it.
    tavik::expectMatchesReference(tester.render().copy(0, 0, 600, 304), dark ? "proxies_list_floating_dark" : "proxies_list_floating_light");
  }
}

TEST_F(ProxiesListViewTest, Pictures) {
  resize(QSizeF(600, 700));
  loadGroups({{u"Small"_qs, u"p2"_qs}});
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"Small"_qs});
  container().notifier(delayDataSourceProvider).setDelays({Delay{u"p1"_qs, originUrl("/ok"), 87, {}}});
  for (const auto& [brightness, name] :
       {std::pair{tk::Brightness::light, "proxies_list_light"}, std::pair{tk::Brightness::dark, "proxies_list_dark"}}) {
    show(tk::make<tk::PageStorage>(bucket, tk::make<ProxiesListView>()), brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

}  // namespace
}  // namespace ov::testing
