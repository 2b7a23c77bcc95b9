// The proxy card against the real core: the delay area's test of one proxy under its group's
// URL with its phases and result texts, dead upstreams read as failed or timed out, a selection
// that moves the badge at once and reaches the core after the quiet time, the warning of a
// group the user cannot select, and the delay area reached by the right arrow with its focus
// ring and its test on Enter.

#include "app/features/proxies/ui/proxy_card.h"

#include <QRegularExpression>
#include <QTcpServer>

#include "app/core/core_event_manager.h"
#include "app/providers/proxy_view_state.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/paragraph.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// Shows one group's cards in a column and works them by taps and key presses, while the core runs
// the delay tests and takes the selections. A test loads a profile, reads the groups back and then
// builds the cards from the groups provider. Texts and test phases are read from the semantics
// tree, badges and focus rings from the element tree, and results from the providers, the stored
// profile or the core's own groups. Waits move time and frames on together until the awaited state
// appears.
class ProxyCardTest : public ProxiesViewFixture {
 protected:
  // The proxies given (by default three SOCKS5 proxies p1..p3) and the groups given (YAML lines
  // under "proxy-groups:"); every group as the app holds it takes `testUrl` (the core does not
  // report groups' URLs).
  void loadGroups(const QString& groupLines, std::optional<QString> testUrl = std::nullopt,
                  std::optional<QString> proxies = std::nullopt) {
    // The pieces are joined as they are, so `proxies` has to be a whole "proxies:" block and both
    // it and `groupLines` have to end in a newline.
    loadProfile(proxies.value_or(socksProxies(3)) + u"proxy-groups:\n"_qs + groupLines + u"rules:\n  - MATCH,DIRECT\n"_qs);
    readGroups();
    if (!testUrl) return;
    QList<Group> groups = container().read(groupsProvider);
    // The URL is set before any card is built, because a card is handed its test URL when it is
    // made.
    for (Group& g : groups) g.testUrl = testUrl;
    container().notifier(groupsProvider).setValue(groups);
  }
  // Returns a copy of the group as the provider holds it now, so a call after readGroups() sees
  // the core's latest selection. The result is dereferenced unchecked: the name has to be that of
  // a loaded group.
  Group group(const QString& name) { return *getGroup(container().read(groupsProvider), name); }
  // The group's cards one under another, each 100 high.
  void showCards(const QString& name, ProxyCardType type = ProxyCardType::standard,
                 tk::Brightness brightness = tk::Brightness::light) {
    const Group g = group(name);
    std::vector<tk::WidgetRef> children;
    // With 8 of padding above and below, a card takes 116 of height. Four cards need 464 of the
    // view's 700, so each delay area is on screen and can be tapped.
    for (const Proxy& p : g.all)
      children.push_back(tk::make<tk::Padding>(tk::EdgeInsets::all(8),
                                               tk::make<tk::SizedBox>(std::nullopt, 100.0,
                                                                      tk::make<ProxyCard>(g.name, p, g.type, type, g.testUrl))));
    auto column = tk::make<tk::Column>(children);
    column->mainAxisSize = tk::MainAxisSize::min;
    show(tk::make<tk::Align>(tk::Alignment::topCenter(), column), brightness);
  }
  // The card's node: a button whose text begins with the proxy's name.
  static std::function<bool(const tk::SemanticsNode&)> card(const QString& proxy) {
    // The newline ends the name, so "p1" does not match a card that begins with "p10", nor a node
    // that holds the name alone.
    return [proxy](const tk::SemanticsNode& n) { return n.isButton && n.label.startsWith(proxy + u'\n'); };
  }
  // Counts the cards that offer a first test. A pending test's node has the same label but is no
  // button, and a known delay reads as its own text, so neither is counted.
  int delayButtons() {
    const tk::SemanticsNode t = tree();
    return int(all([](const tk::SemanticsNode& n) { return n.isButton && n.label == u"Delay test"_qs; }, t).size());
  }
  // An empty result means that no test is pending, which the waits below rely on. With several
  // pending tests it gives the phase of the first one in the tree.
  QString phaseShown() {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* n = t.find([](const tk::SemanticsNode& x) { return x.label == u"Delay test"_qs && !x.value.isEmpty(); });
    return n ? n->value : QString();
  }
  // The names of the cards that carry a selection badge.
  QList<QString> badged() {
    QList<QString> out;
    // Each card is walked on its own, which ties a badge to the card around it; the names come out
    // in tree order.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(ProxyCard); })) {
      bool has = false;
      std::function<void(tk::Element&)> walk = [&](tk::Element& x) {
        if (typeid(x.widget()) == typeid(tavik::SelectionBadge)) has = true;
        x.visitChildren(walk);
      };
      walk(*e);
      if (has) out.append(static_cast<const ProxyCard&>(e->widget()).proxy.name);
    }
    return out;
  }
  // Hands the focus manager a key-down only, with no key-up, then draws one frame so that the new
  // focus shows.
  void press(int key) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, key, Qt::NoModifier, {}});
    tester.pump(16ms);
  }
  // The pointers are borrowed from the mounted tree: they last while the cards are only rebuilt
  // and are invalid after the next show().
  std::vector<DelayTextState*> delayAreas() {
    std::vector<DelayTextState*> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<DelayTextState*>(x.stateBase()) != nullptr; }))
      out.push_back(static_cast<DelayTextState*>(e->stateBase()));
    return out;
  }
  // The delay area's ring, as a rectangle in the view, with the rectangle of what it rings;
  // none without a ring.
  struct Ring {
    QRectF ring, content;
    tk::BoxDecoration decoration;
    bool ignoresPointer = false;
  };
  // Recognises the ring by its nesting: a stack of two whose second child is a Positioned around
  // an IgnorePointer around a DecoratedBox. If the delay area nests its ring differently, this
  // reports no ring, so the two have to change together.
  std::optional<Ring> ringOf(DelayTextState& area) {
    std::optional<Ring> out;
    std::function<void(tk::Element&)> walk = [&](tk::Element& e) {
      // The first match ends the search, here and in the branches still to be visited.
      if (out) return;
      if (const auto* stack = dynamic_cast<const tk::Stack*>(&e.widget()); stack && stack->children.size() == 2) {
        const auto* frame = dynamic_cast<const tk::Positioned*>(stack->children[1].get());
        const auto* ignore = frame ? dynamic_cast<const tk::IgnorePointer*>(frame->child.get()) : nullptr;
        const auto* box = ignore ? dynamic_cast<const tk::DecoratedBox*>(ignore->child.get()) : nullptr;
        if (box) {
          auto& render = static_cast<tk::RenderBox&>(*e.findRenderObject());
          Ring r;
          // Both rectangles are taken in the view's coordinates, so they can be compared directly.
          r.content = QRectF(render.localToGlobal(QPointF()), render.size());
          r.decoration = box->decoration;
          r.ignoresPointer = ignore->ignoring;
          // The ring's box is the stack's last child.
          if (tk::Element* x = tester.find([&](tk::Element& y) { return &y.widget() == box; })) {
            auto& b = static_cast<tk::RenderBox&>(*x->findRenderObject());
            r.ring = QRectF(b.localToGlobal(QPointF()), b.size());
          }
          out = r;
          return;
        }
      }
      e.visitChildren(walk);
    };
    // Starting inside the delay area leaves out a ring that the card around it may draw.
    walk(area.context());
    return out;
  }
  // Writes results straight to the provider, without running a test. A card shows one only if its
  // proxy name and URL both match.
  void setDelays(const QList<Delay>& delays) {
    container().notifier(delayDataSourceProvider).setDelays(delays);
    settle();
  }
};

TEST_F(ProxyCardTest, TheLightningTestsTheProxyOnceUnderItsGroupUrlThenShowsTheTime) {
  origin.routes.insert("/group", {ov::test::httpResponse(204, "No Content", {}, "")});
  loadGroups(u"  - {name: G, type: select, proxies: [p1, p2]}\n"_qs, originUrl("/group"));
  showCards(u"G"_qs);
  EXPECT_EQ(delayButtons(), 2) << "each card offers a test while no delay is known";

  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* first = t.find([](const tk::SemanticsNode& n) { return n.isButton && n.label == u"Delay test"_qs; });
  ASSERT_NE(first, nullptr);
  pointer.tap(first->rect.center());
  tester.pump(16ms);
  tester.pump(400ms);  // past the cross-fade
  // Either phase will do, since it depends on how far the core has got with the test by this
  // frame.
  EXPECT_TRUE(phaseShown() == u"running"_qs || phaseShown() == u"queued"_qs) << "a pending test replaces the lightning";
  EXPECT_EQ(delayButtons(), 1) << "no tap target while the test is pending";

  ASSERT_TRUE(pumpUntil([&] {
    advance(300ms);
    tester.pump(16ms);
    // Both conditions are needed: no phase is left, and the one lightning still there is p2's, so
    // p1 shows a result.
    return phaseShown().isEmpty() && delayButtons() == 1;
  }, 20000));
  settle();
  EXPECT_EQ(requestsTo("/group"), 1) << "one test, under the group's URL";
  const std::optional<qint64> delay = container().read(delayProvider(DelayKey{u"p1"_qs, originUrl("/group")}));
  ASSERT_TRUE(delay && *delay > 0);
  EXPECT_TRUE(shows(QString::number(*delay) + u" ms"_qs));
  // Both proxies share the URL, so this also shows that a result is kept per proxy name.
  EXPECT_FALSE(container().read(delayProvider(DelayKey{u"p2"_qs, originUrl("/group")})).has_value());
}

TEST_F(ProxyCardTest, ADelayReadsAsItsTimeOrAsFailedOrTimeoutAndATapTestsAgain) {
  loadGroups(u"  - {name: G, type: select, proxies: [p1, p2, p3]}\n"_qs, originUrl("/ok"));
  showCards(u"G"_qs);
  const QString url = originUrl("/ok");
  // The three values cover the readings: 0 is "Failed", -1 is "Timeout" and 1 is a time, "1 ms".
  setDelays({Delay{u"p1"_qs, url, 0, {}}, Delay{u"p2"_qs, url, -1, {}}, Delay{u"p3"_qs, url, 1, {}}});
  const tk::SemanticsNode t = tree();
  struct Case {
    const char* text;
  };
  for (const Case& c : {Case{"Failed"}, Case{"Timeout"}, Case{"1 ms"}})
    EXPECT_NE(t.find([&](const tk::SemanticsNode& n) { return n.isButton && n.label == QLatin1String(c.text); }), nullptr) << c.text;
  EXPECT_EQ(delayButtons(), 0);

  ASSERT_TRUE(tapButton(u"Timeout"_qs));
  tester.pump(400ms);
  EXPECT_FALSE(phaseShown().isEmpty()) << "a known delay is tested again";
  ASSERT_TRUE(pumpUntil([&] {
    advance(300ms);
    tester.pump(16ms);
    return phaseShown().isEmpty();
  }, 20000));
  // p2 goes from -1 to a positive time. A missing entry falls back to -1 and so fails the check as
  // well.
  EXPECT_GT(container().read(delayProvider(DelayKey{u"p2"_qs, url})).value_or(-1), 0);
}

TEST_F(ProxyCardTest, SelectingTwoProxiesMovesTheBadgeAtOnceAndTheCoreTakesTheLast) {
  loadGroups(u"  - {name: G, type: select, proxies: [p1, p2, p3]}\n"_qs);
  showCards(u"G"_qs);
  EXPECT_EQ(badged(), QList<QString>{u"p1"_qs}) << "the core's first member is selected";

  ASSERT_TRUE(tapWhere(card(u"p2"_qs)));
  // No time is advanced between the two taps, so the second falls within the quiet time of the
  // first and replaces it.
  ASSERT_TRUE(tapWhere(card(u"p3"_qs)));
  settle();
  EXPECT_EQ(badged(), QList<QString>{u"p3"_qs}) << "the badge moves before the core hears";
  // The two steps of 300 ms bracket the quiet time: after the first the core still has p1, after
  // the second, 600 ms in all, the selection is due.
  advance(300ms);
  readGroups();
  EXPECT_EQ(group(u"G"_qs).now, u"p1"_qs) << "nothing sent within the quiet time";

  advance(300ms);
  ASSERT_TRUE(pumpUntil([&] {
    // The core takes the selection some time after it is sent, so each round reads the groups
    // again before comparing.
    readGroups();
    return group(u"G"_qs).now == u"p3"_qs;
  }, 10000));
  EXPECT_EQ(stored()->selectedMap.value(u"G"_qs), u"p3"_qs);
}

TEST_F(ProxyCardTest, ALoadBalanceGroupWarnsAndKeepsItsSelection) {
  loadGroups(u"  - {name: LB, type: load-balance, proxies: [p1, p2]}\n"_qs);
  showCards(u"LB"_qs);
  ASSERT_TRUE(tapWhere(card(u"p2"_qs)));
  settle();
  EXPECT_TRUE(shows(u"The current proxy group cannot be selected"_qs));
  EXPECT_FALSE(stored()->selectedMap.contains(u"LB"_qs));
  // Waits as long as a real selection needs to be sent, so one queued by mistake would have
  // reached the core by now.
  advance(600ms);
  readGroups();
  // A load-balance group picks its members itself, so the check only rules out the tapped one.
  EXPECT_NE(group(u"LB"_qs).now, u"p2"_qs);
}

TEST_F(ProxyCardTest, TheRightArrowReachesTheDelayAreaWhichRingsItselfAndTestsOnEnter) {
  loadGroups(u"  - {name: G, type: select, proxies: [p1, p2]}\n"_qs, originUrl("/ok"));
  const QString url = originUrl("/ok");
  // Only p1 gets a delay, so one area shows a time and the other the lightning.
  setDelays({Delay{u"p1"_qs, url, 87, {}}});
  showCards(u"G"_qs);
  const std::vector<DelayTextState*> areas = delayAreas();
  ASSERT_EQ(areas.size(), 2u);
  // Searches the tree on each call and gives null while the focus is elsewhere, on a card for
  // example.
  auto focusedArea = [&]() -> DelayTextState* {
    for (DelayTextState* a : delayAreas())
      if (a->focusNode().hasPrimaryFocus()) return a;
    return nullptr;
  };

  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedArea(), nullptr) << "tab traversal passes from card to card, skipping the delay areas";
  for (DelayTextState* a : areas) EXPECT_FALSE(ringOf(*a).has_value());

  // Puts the focus back at the root, so that the next Tab lands on the first card again.
  tk::FocusManager::instance().rootScope().requestFocus();
  tester.pump();
  press(Qt::Key_Tab);
  press(Qt::Key_Right);
  DelayTextState* area = focusedArea();
  ASSERT_NE(area, nullptr) << "the right arrow moves from the card into its delay area";
  const std::optional<Ring> ring = ringOf(*area);
  ASSERT_TRUE(ring.has_value());
  EXPECT_TRUE(ring->ignoresPointer);
  EXPECT_EQ(ring->decoration.borderRadius, tk::BorderRadius::circular(4));
  // The expected side is built from the theme at the area itself, so the check follows the colour
  // scheme in use.
  EXPECT_EQ(ring->decoration.border, tavik::focusRingSide(tavik::Theme::of(area->context())->colorScheme));
  // The ring is 6 wider and 4 higher than its content: 40 by 16 at (10, 10) would be ringed by 46
  // by 20 at (7, 8).
  EXPECT_EQ(ring->ring, ring->content.adjusted(-3, -2, 3, 2)) << "3 pixels beyond the sides, 2 above and below";
  for (DelayTextState* a : areas)
    if (a != area) {
      EXPECT_FALSE(ringOf(*a).has_value()) << "only the focused area rings";
    }

  press(Qt::Key_Return);
  tester.pump(400ms);
  EXPECT_FALSE(phaseShown().isEmpty()) << "Enter runs the test again";
  // The glyph replaces the text inside the area, while the focus node belongs to the area's state
  // and keeps the focus through the swap.
  EXPECT_TRUE(area->focusNode().hasPrimaryFocus());
  EXPECT_TRUE(ringOf(*area).has_value()) << "the pending test's glyph is ringed too";
  ASSERT_TRUE(pumpUntil([&] {
    advance(300ms);
    tester.pump(16ms);
    return phaseShown().isEmpty();
  }, 20000));
  settle();
  // Looked up again because the content has changed once more, from the pending glyph to the new
  // result.
  EXPECT_TRUE(ringOf(*area).has_value());

  press(Qt::Key_Tab);  // on to the next card
  EXPECT_FALSE(area->focusNode().hasPrimaryFocus());
  EXPECT_FALSE(ringOf(*area).has_value()) << "the ring goes with the focus";
}

TEST_F(ProxyCardTest, Pictures) {
  loadGroups(u"  - {name: G, type: select, proxies: [p1, p2, p3]}\n"_qs, originUrl("/ok"));
  const QString url = originUrl("/ok");
  // Written before any card exists, so there is nothing to settle yet. p1 is left out, which puts
  // the lightning, a time and "Timeout" into one picture.
  container().notifier(delayDataSourceProvider).setDelays({Delay{u"p2"_qs, url, 120, {}}, Delay{u"p3"_qs, url, -1, {}}});
  for (const auto& [brightness, name] : {std::pair{tk::Brightness::light, "proxy_cards_light"}, std::pair{tk::Brightness::dark, "proxy_cards_dark"}}) {
    showCards(u"G"_qs, ProxyCardType::standard, brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

// Upstreams that do not answer, at a closed loopback port or at a listener that accepts and never
// answers: a test of one card, then of the whole group, ends on each tested card in "Failed" or
// "Timeout" in the error colour instead of the lightning, saying why in its description (and
// tooltip), and stays so once the core's delay events have reached the action as the app's core
// manager hands them on.
TEST_F(ProxyCardTest, DeadUpstreamsShowFailedOrTimeoutInTheErrorColourForOneCardAndForTheirGroup) {
  // Passes the core's delay events on to the action and counts them. It registers itself on
  // construction and leaves on destruction, so the event manager and the action have to outlive
  // it.
  struct ToAction final : CoreEventListener {
    ToAction(CoreEventManager& events, ProxiesAction& action) : events(events), action(action) { events.addListener(this); }
    ~ToAction() override { events.removeListener(this); }
    void onDelay(const Delay& delay) override {
      ++heard;
      action.setDelay(delay);
    }
    CoreEventManager& events;
    ProxiesAction& action;
    int heard = 0;
  } toAction(*events, proxies());
  // The callback does nothing; the subscription is held so that the settings provider has a
  // listener while the shortened timeout is in force.
  keep.push_back(container().listen(appSettingProvider, [](const auto&, const auto&) {}));
  AppSettingProps settings = container().read(appSettingProvider);
  // The reason expected of the silent listener below, "no answer within 1000 ms", quotes this
  // value.
  settings.delayTestTimeout = 1000;
  container().notifier(appSettingProvider).setValue(settings);
  // Nothing handles its connections, so a client can connect but never gets a reply. listen() is
  // given no port and picks a free one, read back with serverPort().
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

  struct Case {
    const char* what;
    quint16 port;
    QString name, shown, why;
  };
  // Both cases test under the same URL, and results are kept by name and URL, so the different
  // names stop the second case from starting with the first one's failures.
  const Case cases[] = {{"a closed port", freePort(), u"c"_qs, u"Failed"_qs, u"Connection refused"_qs},
                        {"a listener that never answers", silent.serverPort(), u"s"_qs, u"Timeout"_qs, u"no answer within 1000 ms"_qs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString yaml = u"proxies:\n"_qs, members;
    for (int i = 1; i <= 4; ++i) {
      // Each arg() fills the lowest marker left, so the name and the number join: "c" and 1 give
      // c1, up to c4.
      yaml += u"  - {name: %1%2, type: socks5, server: 127.0.0.1, port: %3}\n"_qs.arg(c.name).arg(i).arg(c.port);
      members += (i > 1 ? u", "_qs : QString()) + c.name + QString::number(i);
    }
    loadGroups(u"  - {name: G, type: select, proxies: ["_qs + members + u"]}\n"_qs, originUrl("/ok"), yaml);
    showCards(u"G"_qs);
    // The answers, then the core's events for the same tests, have come in and been flushed.
    auto waitForTheTests = [&](int events) {
      // `events` is the total heard since the counter was last reset, not the number still to
      // come.
      return pumpUntil([&] {
        advance(300ms);
        tester.pump(16ms);
        return phaseShown().isEmpty() && toAction.heard >= events;
      }, 20000);
    };
    // The cards that read the failure, each painted in the error colour.
    auto shownInTheErrorColour = [&] {
      // Lets delay events that are still held back reach the cards before anything is read.
      advance(300ms);
      settle();
      const QColor error = tavik::Theme::of(delayAreas().front()->context())->colorScheme.error;
      // The colour is not in the semantics tree, so it is read from the paragraphs that the cards
      // paint.
      const std::vector<tk::Element*> painted = tester.findAll([&](tk::Element& x) {
        auto* p = dynamic_cast<tk::RenderParagraph*>(x.renderObject());
        return p && p->text() == c.shown;
      });
      for (tk::Element* e : painted) EXPECT_EQ(static_cast<tk::RenderParagraph*>(e->renderObject())->style().color, error);
      const tk::SemanticsNode t = tree();
      const int shown = int(all([&](const tk::SemanticsNode& n) { return n.isButton && n.label == c.shown; }, t).size());
      // Demands at least one painted text for each card that reads the failure, so the colour
      // check above cannot pass by finding nothing.
      EXPECT_GE(int(painted.size()), shown);
      const auto saying = all([&](const tk::SemanticsNode& n) { return n.isButton && n.label == c.shown && n.hint.contains(c.why); }, t);
      EXPECT_EQ(int(saying.size()), shown) << "each failed card says why";
      return shown;
    };
    // Starts the count afresh for each case, as the listener lives through both.
    toAction.heard = 0;
    ASSERT_EQ(delayButtons(), 4);

    // Taps the first lightning in the tree and leaves the other three cards untested.
    ASSERT_TRUE(tapButton(u"Delay test"_qs));
    tester.pump(400ms);
    ASSERT_TRUE(waitForTheTests(1));
    EXPECT_EQ(shownInTheErrorColour(), 1);
    EXPECT_EQ(delayButtons(), 3) << "the others still offer their test";

    // The action is called directly, because only the cards are shown here and not the page's bar.
    // `watching` is held until `group` reports the end.
    Outcome<void> group;
    auto watching = watch(proxies().delayTestPageGroup(u"G"_qs), &group);
    ASSERT_TRUE(pumpUntil([&] { return group.done; }, 20000));
    // One event from the single card plus four from the group make 5, so the card that had already
    // failed is tested again.
    ASSERT_TRUE(waitForTheTests(5));
    // A failed proxy is a result of its own test; it does not make the group's test end in an
    // error.
    EXPECT_FALSE(group.error);
    EXPECT_EQ(shownInTheErrorColour(), 4);
    EXPECT_EQ(delayButtons(), 0);
  }
}

}  // namespace
}  // namespace ov::testing
