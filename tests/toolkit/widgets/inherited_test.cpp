#include "toolkit/animation/animation_controller.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/rendering/rich_paragraph.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/selection_area.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/ticker_mode.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>
#include <utility>

using namespace tk;

namespace {

// A scope with two values; dependants may name the one they read as an aspect.
class PairScope final : public InheritedWidget {
 public:
  PairScope(int x, int y, bool notify, WidgetRef child) : InheritedWidget(std::move(child)), x(x), y(y), notify(notify) {}
  int x, y;
  bool notify;  // custom rule: a scope may refuse to notify at all
  bool updateShouldNotify(const InheritedWidget& old) const override {
    const auto& o = static_cast<const PairScope&>(old);
    return notify && (o.x != x || o.y != y);
  }
  bool updateShouldNotifyDependent(const InheritedWidget& old, const std::vector<QVariant>& aspects) const override {
    const auto& o = static_cast<const PairScope&>(old);
    for (const auto& a : aspects) {
      if (a.toString() == QLatin1String("x") && o.x != x) return true;
      if (a.toString() == QLatin1String("y") && o.y != y) return true;
    }
    return false;
  }
};

enum class Reads { x, y, whole, noDependency };

std::map<std::string, int>* gBuilds = nullptr;

class Reader final : public StatelessWidget {
 public:
  Reader(std::string name, Reads reads) : name(std::move(name)), reads(reads) {}
  std::string name;
  Reads reads;
  WidgetRef build(BuildContext& c) const override {
    (*gBuilds)[name]++;
    switch (reads) {
      case Reads::x: c.dependOnInheritedWidgetOfExactType<PairScope>(QStringLiteral("x")); break;
      case Reads::y: c.dependOnInheritedWidgetOfExactType<PairScope>(QStringLiteral("y")); break;
      case Reads::whole: c.dependOnInheritedWidgetOfExactType<PairScope>(); break;
      case Reads::noDependency: c.getInheritedWidgetOfExactType<PairScope>(); break;
    }
    return make<SizedBox>(1.0, 1.0);
  }
};

// The readers are created once and kept, so only dependency notifications rebuild them.
struct Readers {
  WidgetRef x = make<Reader>("x", Reads::x), y = make<Reader>("y", Reads::y),
            whole = make<Reader>("whole", Reads::whole), none = make<Reader>("none", Reads::noDependency);
  WidgetRef column() const { return make<Column>(std::vector<WidgetRef>{x, y, whole, none}); }
};

}  // namespace

TEST(InheritedScope, NotifyRulesAndAspects) {
  struct Case {
    const char* name;
    int x, y;
    bool notify;
    std::map<std::string, int> rebuilt;
  };
  const Case cases[] = {
      {"x changes", 2, 1, true, {{"x", 1}, {"whole", 1}}},
      {"y changes", 1, 2, true, {{"y", 1}, {"whole", 1}}},
      {"both change", 2, 2, true, {{"x", 1}, {"y", 1}, {"whole", 1}}},
      {"nothing changes", 1, 1, true, {}},
      {"scope refuses", 5, 5, false, {}},
  };
  for (const auto& c : cases) {
    std::map<std::string, int> builds;
    gBuilds = &builds;
    Readers readers;
    WidgetRef column = readers.column();
    ViewTester tester;
    tester.pumpWidget(make<PairScope>(1, 1, true, column));
    builds.clear();
    tester.pumpWidget(make<PairScope>(c.x, c.y, c.notify, column));
    EXPECT_EQ(builds, c.rebuilt) << c.name;
    gBuilds = nullptr;
  }
}

// Hundreds of dependants on one scope, a share of them removed: the rest are still notified
// by their aspects, the removed ones never.
TEST(InheritedScope, ManyDependantsOfWhichSomeLeave) {
  std::map<std::string, int> builds;
  gBuilds = &builds;
  constexpr int kReaders = 300;
  const Reads kinds[] = {Reads::x, Reads::y, Reads::whole};
  std::vector<WidgetRef> all, kept;
  std::map<std::string, int> keptX, keptY;  // who must rebuild when x (or y) changes
  for (int i = 0; i < kReaders; ++i) {
    const std::string name = "r" + std::to_string(i);
    const Reads reads = kinds[i % 3];
    WidgetRef w = make<KeyedSubtree>(make<Reader>(name, reads), valueKey(i));
    all.push_back(w);
    if (i % 5 == 0 || i % 7 == 3) continue;  // leaves
    kept.push_back(w);
    if (reads != Reads::y) keptX[name] = 1;
    if (reads != Reads::x) keptY[name] = 1;
  }
  ViewTester tester;
  tester.pumpWidget(make<PairScope>(1, 1, true, make<Column>(all)));
  EXPECT_EQ(int(builds.size()), kReaders);
  builds.clear();
  const WidgetRef rest = make<Column>(kept);
  tester.pumpWidget(make<PairScope>(1, 1, true, rest));
  EXPECT_TRUE(builds.empty());
  tester.pumpWidget(make<PairScope>(2, 1, true, rest));
  EXPECT_EQ(builds, keptX);
  builds.clear();
  tester.pumpWidget(make<PairScope>(2, 3, true, rest));
  EXPECT_EQ(builds, keptY);
  gBuilds = nullptr;
}

// A dependant moved by a global key under another scope of the same type follows the new
// scope only, also when the scope it left goes away in the same frame.
TEST(InheritedScope, MovedDependantFollowsOnlyItsNewScope) {
  std::map<std::string, int> builds;
  gBuilds = &builds;
  const WidgetRef reader = make<KeyedSubtree>(make<Reader>("moved", Reads::whole), makeGlobalKey());
  const WidgetRef filler = make<SizedBox>(1.0, 1.0);
  // Scopes A and B side by side (A only while `keepA`), the reader under A or under B.
  auto scene = [&](int a, int b, bool underA, bool keepA) {
    std::vector<WidgetRef> scopes;
    if (keepA) scopes.push_back(make<KeyedSubtree>(make<PairScope>(a, 0, true, underA ? reader : filler), valueKey("a")));
    scopes.push_back(make<KeyedSubtree>(make<PairScope>(b, 0, true, underA ? filler : reader), valueKey("b")));
    return make<Column>(scopes);
  };
  struct Step {
    const char* name;
    int a, b;
    bool underA, keepA;
    int rebuilds;  // -1: not checked (a move rebuilds the reader for its new scope)
  };
  const Step steps[] = {
      {"mounted under A", 1, 1, true, true, -1},
      {"moved under B", 1, 1, false, true, -1},
      {"A changes", 2, 1, false, true, 0},
      {"B changes", 2, 2, false, true, 1},
      {"moved back under A", 2, 2, true, true, -1},
      {"B changes again", 2, 3, true, true, 0},
      {"A changes again", 4, 3, true, true, 1},
      {"moved under B as A goes", 4, 3, false, false, -1},
      {"B changes once A is gone", 4, 5, false, false, 1},
  };
  ViewTester tester;
  for (const Step& s : steps) {
    builds.clear();
    tester.pumpWidget(scene(s.a, s.b, s.underA, s.keepA));
    if (s.rebuilds >= 0) {
      EXPECT_EQ(builds["moved"], s.rebuilds) << s.name;
    }
  }
  gBuilds = nullptr;
}

TEST(InheritedScope, LookupsWithoutAScopeAndNearestWins) {
  std::map<std::string, int> builds;
  gBuilds = &builds;
  const PairScope* seen = nullptr;
  ViewTester tester;
  tester.pumpWidget(make<Builder>([&](BuildContext& c) {
    seen = c.dependOnInheritedWidgetOfExactType<PairScope>();
    return make<SizedBox>(1.0, 1.0);
  }));
  EXPECT_EQ(seen, nullptr);
  tester.pumpWidget(make<PairScope>(1, 1, true, make<PairScope>(7, 8, true, make<Builder>([&](BuildContext& c) {
    seen = c.dependOnInheritedWidgetOfExactType<PairScope>();
    return make<SizedBox>(1.0, 1.0);
  }))));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->x, 7);
  gBuilds = nullptr;
}

namespace {
// Scopes of distinct types, to fill a scope list past what a scan covers.
template <int N>
class Numbered final : public InheritedWidget {
 public:
  Numbered(int value, WidgetRef child) : InheritedWidget(std::move(child)), value(value) {}
  int value;
  bool updateShouldNotify(const InheritedWidget& old) const override { return static_cast<const Numbered&>(old).value != value; }
};

// Reads every Numbered<0..11> scope: the value found, or -1 without one.
template <int... N>
std::vector<int> readAll(BuildContext& c, std::integer_sequence<int, N...>) {
  std::vector<int> out;
  ((out.push_back([&] {
     const auto* w = c.dependOnInheritedWidgetOfExactType<Numbered<N>>();
     return w ? w->value : -1;
   }())),
   ...);
  return out;
}

// Wraps `child` in Numbered<type> scopes, outermost first, each holding its position.
template <int... N>
WidgetRef wrapIn(const std::vector<int>& types, WidgetRef child, std::integer_sequence<int, N...>) {
  for (int i = int(types.size()) - 1; i >= 0; --i) {
    WidgetRef inner = child;
    ((types[i] == N ? (child = make<Numbered<N>>(i, inner), 0) : 0), ...);
  }
  return child;
}
}  // namespace

// Whatever the number of scope types above (a few, or more than a scan covers), a lookup finds
// the nearest scope of its type, and a missing type finds none.
TEST(InheritedScope, NearestOfEachTypeAmongFewOrManyScopes) {
  using Types = std::make_integer_sequence<int, 12>;
  struct Case {
    std::vector<int> types;  // outermost first
  };
  const Case cases[] = {
      {{}},
      {{3}},
      {{0, 1, 2, 3, 4, 5, 6, 7}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {{5, 2, 9, 5, 0, 11, 2, 7, 3, 8, 1, 9, 4}},  // repeats: the inner ones shadow
  };
  for (const Case& c : cases) {
    std::vector<int> expected(12, -1);
    for (int i = 0; i < int(c.types.size()); ++i) expected[c.types[i]] = i;
    std::vector<int> seen;
    ViewTester tester;
    tester.pumpWidget(wrapIn(c.types, make<Builder>([&](BuildContext& b) {
                               seen = readAll(b, Types{});
                               return make<SizedBox>(1.0, 1.0);
                             }),
                             Types{}));
    EXPECT_EQ(seen, expected);
  }
}

TEST(MediaQuery, AspectDependantsRebuildOnlyForTheirAspect) {
  int sizeBuilds = 0, scaleBuilds = 0;
  double scale = 0;
  auto sizeReader = make<Builder>([&](BuildContext& c) {
    ++sizeBuilds;
    MediaQuery::sizeOf(c);
    return make<SizedBox>(1.0, 1.0);
  });
  auto scaleReader = make<Builder>([&](BuildContext& c) {
    ++scaleBuilds;
    scale = MediaQuery::textScalerOf(c).factor;
    return make<SizedBox>(1.0, 1.0);
  });
  ViewTester tester;
  tester.pumpWidget(make<Column>(std::vector<WidgetRef>{sizeReader, scaleReader}));
  MediaQueryData d = tester.mediaData();
  d.textScaler = TextScaler::linear(1.5);
  tester.setMediaData(d);
  tester.pump();
  EXPECT_EQ(sizeBuilds, 1);
  EXPECT_EQ(scaleBuilds, 2);
  EXPECT_EQ(scale, 1.5);
  d.size = QSizeF(400, 300);
  tester.setMediaData(d);
  tester.pump();
  EXPECT_EQ(sizeBuilds, 2);
  EXPECT_EQ(scaleBuilds, 2);
}

// Text reads two aspects of the media query; a change to either reaches its paragraph, plain
// or under a selection area, and a change to another aspect keeps both.
TEST(MediaQuery, TextFollowsTheBoldTextAndTextScaleAspects) {
  for (const bool selectable : {false, true}) {
    SCOPED_TRACE(selectable ? "selectable" : "plain");
    auto reader = make<Text>(QStringLiteral("Label"));
    ViewTester tester;
    tester.pumpWidget(selectable ? WidgetRef(make<SelectionArea>(reader)) : WidgetRef(reader));
    auto painter = [&]() -> const RichTextPainter& {
      Element* e = tester.find([](Element& x) { return dynamic_cast<RenderRichParagraph*>(x.renderObject()) != nullptr; });
      EXPECT_TRUE(e);
      return static_cast<RenderRichParagraph*>(e->renderObject())->textPainter();
    };
    EXPECT_EQ(painter().settings().scale, 1.0);
    EXPECT_NE(painter().settings().baseStyle.fontWeight, std::optional<int>(700));
    MediaQueryData d = tester.mediaData();
    d.textScaler = TextScaler::linear(1.5);
    tester.setMediaData(d);
    tester.pump();
    EXPECT_EQ(painter().settings().scale, 1.5);
    d.boldText = true;
    tester.setMediaData(d);
    tester.pump();
    EXPECT_EQ(painter().settings().baseStyle.fontWeight, std::optional<int>(700));
    EXPECT_EQ(painter().settings().scale, 1.5);
    d.size = QSizeF(400, 300);
    tester.setMediaData(d);
    tester.pump();
    EXPECT_EQ(painter().settings().baseStyle.fontWeight, std::optional<int>(700));
    EXPECT_EQ(painter().settings().scale, 1.5);
  }
}

namespace {
class Spinner final : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class SpinnerState final : public State<Spinner> {
 public:
  void initState() override {
    controller = std::make_shared<AnimationController>(*this, 1000ms);
    controller->repeat();
  }
  WidgetRef build(BuildContext&) override { return make<SizedBox>(1.0, 1.0); }
  AnimationControllerRef controller;
};
std::unique_ptr<StateBase> Spinner::createState() const { return std::make_unique<SpinnerState>(); }
}  // namespace

TEST(TickerMode, MutesTickersBelowAndCountsRunningCallbacks) {
  ViewTester tester;
  auto spinner = make<Spinner>();
  tester.pumpWidget(make<TickerMode>(true, spinner));
  tester.pump(100ms);
  auto* state = tester.findState<SpinnerState>();
  ASSERT_TRUE(state);
  const double before = state->controller->value();
  EXPECT_GT(before, 0.0);
  EXPECT_EQ(Scheduler::instance().transientCallbackCount(), 1);
  tester.pumpWidget(make<TickerMode>(false, spinner));
  tester.pump(200ms);
  EXPECT_EQ(Scheduler::instance().transientCallbackCount(), 0);
  const double muted = state->controller->value();
  tester.pump(200ms);
  EXPECT_EQ(state->controller->value(), muted);
  tester.pumpWidget(make<TickerMode>(true, spinner));
  tester.pump(16ms);
  EXPECT_NE(state->controller->value(), muted);
}
