/*
 * Checks what happens to states, elements and render objects when one widget tree takes the place
 * of another. Many of the tests pump a first tree, remember something about it, pump a second and
 * compare. A probe widget writes its state's lifecycle events to a log, which a test installs
 * through a global pointer and takes away again at its end. Other tests compare whole render trees
 * and their pixels, follow states by key through list edits, or send a notification up from a
 * leaf.
 */
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// Borrowed from the running test, whose local vector it points to. While it is null, probes log
// nothing, as in the keyed reconciler test.
std::vector<std::string>* gLog = nullptr;

class Value final : public InheritedWidget {
 public:
  Value(int v, WidgetRef child) : InheritedWidget(std::move(child)), v(v) {}
  int v;
  bool updateShouldNotify(const InheritedWidget& old) const override { return static_cast<const Value&>(old).v != v; }
};

// Logs its state's lifecycle as "<event> <name>".
class Probe final : public StatefulWidget {
 public:
  Probe(std::string name, KeyRef key = nullptr, int version = 0, bool readsValue = false)
      : StatefulWidget(std::move(key)), name(std::move(name)), version(version), readsValue(readsValue) {}
  std::string name;
  int version;
  // When true, build() subscribes the state to the nearest Value, so a change there brings a
  // "deps" event.
  bool readsValue;
  std::unique_ptr<StateBase> createState() const override;
};

class ProbeState final : public State<Probe> {
 public:
  // Reads the name from the current widget at the time of the event, so it works only once the
  // state has its widget.
  void log(const char* what) {
    if (gLog) gLog->push_back(std::string(what) + " " + widget().name);
  }
  void initState() override { log("init"); }
  // Runs after initState even when nothing is depended on, and again when a scope read in build()
  // notifies: a mount logs init, deps, build, and a changed Value logs update, deps, build.
  void didChangeDependencies() override { log("deps"); }
  void didUpdateWidget(const Widget&) override { log("update"); }
  void activate() override { log("activate"); }
  void deactivate() override { log("deactivate"); }
  void dispose() override { log("dispose"); }
  // The lookup's result is dropped because the call itself registers the dependency. The box's
  // width of 10 matters too: the reconciler test computes positions from it.
  WidgetRef build(BuildContext& c) override {
    log("build");
    if (widget().readsValue) c.dependOnInheritedWidgetOfExactType<Value>();
    return make<SizedBox>(10.0, 10.0);
  }
  // Held by the state alone and set by no widget, so its value shows whether the same state
  // survived.
  int counter = 0;
};

// Logs from the widget's own name, since there is no state yet that could do it.
std::unique_ptr<StateBase> Probe::createState() const {
  if (gLog) gLog->push_back("create " + name);
  return std::make_unique<ProbeState>();
}

WidgetRef column(std::vector<WidgetRef> c) { return make<Column>(std::move(c)); }

}  // namespace

// Each edit mounts `before`, clears the log and pumps `after`, so only the events of the change
// itself are compared, in exact order.
TEST(Lifecycle, OrderForTreeEdits) {
  auto g = makeGlobalKey();
  struct Edit {
    const char* name;
    // Functions rather than finished widgets, so that each pump gets new widget objects; a widget
    // instance that is kept would not be updated and would log nothing.
    std::function<WidgetRef()> before, after;
    std::vector<std::string> expected;
  };
  // Disposal comes last: with a new key, a is deactivated before b is created but disposed only
  // after b is built. That gap lets a global key claim a deactivated subtree, so a moved g is
  // activated again and never disposed. The two global key moves cover a new place after the old
  // one and before it, with the same events. Siblings are handled in their new order, hence b
  // before a in the reorder.
  const std::vector<Edit> edits = {
      {"mount", [] { return make<SizedBox>(1.0, 1.0); }, [] { return make<Probe>("a"); },
       {"create a", "init a", "deps a", "build a"}},
      {"update in place", [] { return make<Probe>("a", nullptr, 1); }, [] { return make<Probe>("a", nullptr, 2); },
       {"update a", "build a"}},
      {"new key replaces", [] { return make<Probe>("a", valueKey(1)); }, [] { return make<Probe>("b", valueKey(2)); },
       {"deactivate a", "create b", "init b", "deps b", "build b", "dispose a"}},
      {"remove", [] { return make<Probe>("a"); }, [] { return make<SizedBox>(1.0, 1.0); },
       {"deactivate a", "dispose a"}},
      {"keyed reorder keeps states",
       [] { return column({make<Probe>("a", valueKey("a")), make<Probe>("b", valueKey("b"))}); },
       [] { return column({make<Probe>("b", valueKey("b")), make<Probe>("a", valueKey("a"))}); },
       {"update b", "build b", "update a", "build a"}},
      {"keyed insert in the middle",
       [] { return column({make<Probe>("a", valueKey("a")), make<Probe>("c", valueKey("c"))}); },
       [] { return column({make<Probe>("a", valueKey("a")), make<Probe>("b", valueKey("b")), make<Probe>("c", valueKey("c"))}); },
       {"update a", "build a", "create b", "init b", "deps b", "build b", "update c", "build c"}},
      {"global key moves to a new parent",
       [g] { return column({make<Padding>(EdgeInsets::all(1), make<Probe>("g", g)), make<SizedBox>(1.0, 1.0)}); },
       [g] { return column({make<SizedBox>(1.0, 1.0), make<Center>(make<Probe>("g", g))}); },
       {"deactivate g", "activate g", "update g", "build g"}},
      {"global key moves to an earlier parent",
       [g] { return column({make<SizedBox>(1.0, 1.0), make<Center>(make<Probe>("g", g))}); },
       [g] { return column({make<Padding>(EdgeInsets::all(1), make<Probe>("g", g)), make<SizedBox>(2.0, 2.0)}); },
       {"deactivate g", "activate g", "update g", "build g"}},
      {"inherited change",
       [] { return make<Value>(1, make<Probe>("a", nullptr, 0, true)); },
       [] { return make<Value>(2, make<Probe>("a", nullptr, 0, true)); },
       {"update a", "deps a", "build a"}},
  };
  for (const auto& edit : edits) {
    std::vector<std::string> log;
    gLog = &log;
    {
      // The tester lives in a block of its own, so its teardown events still go to a live log
      // before the pointer is reset.
      ViewTester tester;
      tester.pumpWidget(edit.before());
      log.clear();
      tester.pumpWidget(edit.after());
      EXPECT_EQ(log, edit.expected) << edit.name;
      log.clear();
    }
    gLog = nullptr;
  }
}

TEST(Lifecycle, MountedAndSetState) {
  std::vector<std::string> log;
  gLog = &log;
  ViewTester tester;
  tester.pumpWidget(make<Probe>("a"));
  auto* state = tester.findState<ProbeState>();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->mounted());
  log.clear();
  state->setState([&] { state->counter++; });
  tester.pump();
  // A rebuild from setState has the same widget and the same dependencies, so neither "update" nor
  // "deps" appears.
  EXPECT_EQ(log, (std::vector<std::string>{"build a"}));
  gLog = nullptr;
}

// The probe changes its slot in the row and its parent's type, from Padding to Align. Only the
// global key connects the two places, so the state, its counter and the render object must all
// come along.
TEST(GlobalKey, MovedSubtreeKeepsStateAndRenderObject) {
  std::vector<std::string> log;
  gLog = &log;
  auto g = makeGlobalKey();
  ViewTester tester;
  tester.pumpWidget(make<Row>(std::vector<WidgetRef>{make<Padding>(EdgeInsets::all(4), make<Probe>("g", g)),
                                                     make<SizedBox>(5.0, 5.0)}));
  auto* state = g->currentState<ProbeState>();
  ASSERT_TRUE(state);
  state->counter = 42;
  RenderObject* ro = g->currentElement()->renderObject();
  tester.pumpWidget(make<Row>(std::vector<WidgetRef>{make<SizedBox>(5.0, 5.0),
                                                     make<Align>(Alignment::topLeft(), make<Probe>("g", g))}));
  EXPECT_EQ(g->currentState<ProbeState>(), state);
  EXPECT_EQ(state->counter, 42);
  EXPECT_EQ(g->currentElement()->renderObject(), ro);
  // Its render object now sits under the Align's box: at x = 5.
  auto* box = static_cast<RenderBox*>(ro);
  EXPECT_EQ(box->localToGlobal(QPointF()), QPointF(5, 0));
  // Equal pointers alone could come from a new object at a reused address; the kept counter and
  // the absence of a dispose event rule that out.
  EXPECT_EQ(std::count(log.begin(), log.end(), "dispose g"), 0);
  gLog = nullptr;
}

namespace {

// A grid of cells like a dashboard's: rows of expanded, padded, clipped, filled and labelled
// boxes. `keyed` (if any) is the cell carrying `key`; `filled` false leaves the rows empty.
WidgetRef gridScene(bool filled, int keyed = -1, const GlobalKeyRef& key = nullptr) {
  std::vector<WidgetRef> rows;
  for (int r = 0; r < 2; ++r) {
    std::vector<WidgetRef> cells;
    // With `filled` false the loop ends at once and the rows stay mounted without cells, ready to
    // be filled by a later pump.
    for (int c = 0; filled && c < 3; ++c) {
      // Numbers the cells row by row: 1 is the middle of the first row and 4 the middle of the
      // second. The number sets the hue and the label, so a cell moved from 4 to 1 must also be
      // repainted.
      const int i = r * 3 + c;
      // The global key replaces the value key of that one cell; the others stay matched by their
      // number.
      WidgetRef cell = make<RepaintBoundary>(
          ClipRRect(BorderRadius::circular(4), ColoredBox(QColor::fromHsv(i * 50, 120, 230), make<Center>(make<Text>(QString::number(i))))),
          i == keyed ? KeyRef(key) : KeyRef(valueKey(i)));
      cells.push_back(make<Expanded>(make<Padding>(EdgeInsets::all(1), cell)));
    }
    rows.push_back(make<Expanded>(make<Row>(cells)));
  }
  return make<Column>(rows);
}

// What is compared for each render object: its type, its geometry and the marks for pending work.
// The defaulted equality takes in every field, so a new one joins the comparison by itself.
struct RenderDump {
  std::string type;
  QSizeF size;
  QPointF origin;
  bool needsCompositing, needsLayout, needsPaint;
  bool operator==(const RenderDump&) const = default;
};

// Walks parents before children and siblings in order, so two dumps can be compared entry by
// entry. On the way it checks that each object is attached and deeper than its parent, which a
// subtree moved to another level must also satisfy.
std::vector<RenderDump> dumpRenderTree(ViewTester& tester) {
  std::vector<RenderDump> out;
  // A std::function, because the walk passes itself on to visitChildren and a plain lambda cannot
  // name itself.
  std::function<void(RenderObject&)> walk = [&](RenderObject& r) {
    auto* box = dynamic_cast<RenderBox*>(&r);
    EXPECT_TRUE(r.attached());
    if (r.parent()) {
      EXPECT_GT(r.depth(), r.parent()->depth());
    }
    // An object that is not a box is recorded with a default size and origin, so its type and
    // marks are still compared.
    out.push_back({typeid(r).name(), box ? box->size() : QSizeF(), box ? box->localToGlobal(QPointF()) : QPointF(),
                   r.needsCompositing(), r.needsLayout(), r.needsPaint()});
    r.visitChildren(walk);
  };
  walk(tester.view().renderView());
  return out;
}

}  // namespace

// A tree mounted in one pass, grown into empty parents, or reached by moving a cell under a
// global key gives the same render tree, marks and pixels.
TEST(Mounting, WholeStepwiseAndMovedSubtreesEndTheSame) {
  auto key = makeGlobalKey();
  std::vector<std::vector<RenderDump>> dumps;
  std::vector<QImage> images;
  // Way 0 mounts the full scene at once, way 1 fills rows that are already mounted, and way 2
  // moves the keyed cell from 4 to 1. The final scene is the same for all three. Each round's
  // tester is gone before the next begins, which frees the shared global key.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    ViewTester tester(QSizeF(120, 60));
    if (way == 1) tester.pumpWidget(gridScene(false));
    if (way == 2) tester.pumpWidget(gridScene(true, 4, key));  // the keyed cell starts in the second row
    RenderObject* moved = way == 2 ? key->currentElement()->renderObject() : nullptr;
    tester.pumpWidget(gridScene(true, 1, key));
    if (moved) {
      EXPECT_EQ(key->currentElement()->renderObject(), moved);
    }
    // No work may be left after the pump, so that the dump and the image show a finished frame.
    EXPECT_FALSE(tester.view().pipeline().needsWork());
    dumps.push_back(dumpRenderTree(tester));
    images.push_back(tester.render());
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(dumps[0], dumps[2]);
  EXPECT_EQ(images[0], images[1]);
  EXPECT_EQ(images[0], images[2]);
}

namespace {
struct Ping final : Notification {
  // Raised by the inner listener and read by the middle one, which shows that both get the same
  // object.
  int hops = 0;
};
}  // namespace

// A listener that returns true ends the climb. The inner one raises hops to 1 and returns false,
// the middle one sees 1 > 0 and returns true, and the outer one is never called.
TEST(Notifications, BubbleUntilAListenerStopsThem) {
  std::vector<std::string> seen;
  BuildContext* leaf = nullptr;
  auto tree = make<NotificationListener<Ping>>(
      [&](Ping&) { seen.push_back("outer"); return false; },
      make<NotificationListener<Ping>>(
          [&](Ping& p) { seen.push_back("middle"); return p.hops > 0; },
          make<NotificationListener<Ping>>([&](Ping& p) { seen.push_back("inner"); ++p.hops; return false; },
                                           make<Builder>([&](BuildContext& c) {
                                             // Set during the build, so the tree must be pumped
                                             // before the dispatch, and the tester must still be
                                             // alive then.
                                             leaf = &c;
                                             return make<SizedBox>(1.0, 1.0);
                                           }))));
  ViewTester tester;
  tester.pumpWidget(tree);
  Ping ping;
  ping.dispatch(leaf);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "middle"}));
}

TEST(KeyedReconciler, StatesFollowTheirKeysThroughEdits) {
  struct Case {
    std::vector<std::string> before, after;
  };
  // The edits cover moves mixed with an insert, a full reversal, removal from the middle, inserts
  // around kept children, emptying, filling from empty, and a swap between fixed ends.
  const Case cases[] = {
      {{"a", "b", "c", "d"}, {"d", "b", "a", "c", "e"}},
      {{"a", "b", "c"}, {"c", "b", "a"}},
      {{"a", "b", "c", "d", "e"}, {"a", "e"}},
      {{"a", "b"}, {"x", "a", "y", "b", "z"}},
      {{"a", "b", "c"}, {}},
      {{}, {"a"}},
      {{"a", "b", "c", "d"}, {"a", "c", "b", "d"}},
  };
  auto row = [](const std::vector<std::string>& names) {
    std::vector<WidgetRef> children;
    for (const auto& n : names) children.push_back(make<Probe>(n, valueKey(QString::fromStdString(n))));
    return make<Row>(children);
  };
  for (const auto& c : cases) {
    ViewTester tester;
    tester.pumpWidget(row(c.before));
    std::map<std::string, StateBase*> states;
    // Remembers each state's address before the edit, to be compared once the same key is looked
    // up in the new row.
    for (const auto& n : c.before) states[n] = tester.findByKey(valueKey(QString::fromStdString(n)))->stateBase();
    tester.pumpWidget(row(c.after));
    std::vector<double> xs;
    for (const auto& n : c.after) {
      Element* e = tester.findByKey(valueKey(QString::fromStdString(n)));
      ASSERT_TRUE(e) << n;
      // A name that is new in `after`, such as e in the first case, has no earlier state to
      // compare.
      if (states.count(n)) {
        EXPECT_EQ(e->stateBase(), states[n]) << "state of " << n << " was not kept";
      }
      xs.push_back(static_cast<RenderBox*>(e->renderObject())->localToGlobal(QPointF()).x());
    }
    // Render children follow the new order: each probe is 10 wide.
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(xs[i], 10.0 * double(i));
    auto* flex = static_cast<RenderFlex*>(tester.findWidget<Row>()->renderObject());
    // Lookups by key cannot reveal a render child left behind by a removed widget, but the count
    // does: going from five children to a and e must leave 2.
    EXPECT_EQ(flex->children().size(), c.after.size());
  }
}
