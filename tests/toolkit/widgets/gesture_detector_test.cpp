/*
 * Drives gesture detectors with scripted pointer input on a test view and checks which recognizer
 * wins and which callbacks run, in what order. The parameterized suite builds a detector from a
 * set of gesture bits, plays a timed script against the view's clock and compares a text log with
 * the expected one. The plain tests after it cover a rebuild during a press, the recognizer made
 * for a single callback, and the replacement of a render object that a press has already hit.
 * Wherever pointer events are sent, the widget tree is pumped first, so that there is something
 * laid out to hit.
 */
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tk;

namespace {

// One step of a script: d down, m move, u up, w wait only, | mark the log (to see what had
// happened by then).
struct Step {
  char what;
  // Used by d and m only; the other steps ignore the position, so scripts write 0, 0 there or
  // repeat the last point.
  double x, y;
  // Absolute time on the tester's clock, not a delay after the previous step. Keep the times
  // ascending: a step whose time has already passed pumps nothing and runs at the current time.
  int atMs;
};

// Bits, so that a case can combine them: tap | horizontal is 9. nestedTap adds no gesture to the
// detector itself but puts a second one around it.
enum Gesture { tap = 1, doubleTap = 2, longPress = 4, horizontal = 8, vertical = 16, nestedTap = 32 };

struct ArenaCase {
  const char* name;
  int gestures;
  std::vector<Step> script;
  // The callbacks in order, with a run of equal entries reduced to one as add() does, and "|"
  // where the script set a mark.
  QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// dumping its bytes.
void PrintTo(const ArenaCase& c, std::ostream* os) { *os << c.name; }

class GestureDetectorArena : public ::testing::TestWithParam<ArenaCase> {
 protected:
  void add(const QString& s) {
    if (log.isEmpty() || log.back() != s) log << s;  // updates are logged once per run
  }
  // Sets callbacks only for the bits given. The detector makes recognizers just for the callbacks
  // it has, so the bits decide who competes for the pointer. The lambdas capture the fixture,
  // which outlives the tester that is local to the test body.
  WidgetRef detector(int g) {
    auto d = make<GestureDetector>(make<SizedBox>(200.0, 200.0));
    // The box beneath is empty, so the detector itself has to count as hit over its whole area.
    d->behavior = HitTestBehavior::opaque;
    if (g & tap) {
      d->onTapDown = [this](const TapDetails&) { add("tapDown"); };
      d->onTap = [this] { add("tap"); };
      d->onTapCancel = [this] { add("tapCancel"); };
    }
    if (g & doubleTap) d->onDoubleTap = [this] { add("doubleTap"); };
    if (g & longPress) {
      d->onLongPress = [this] { add("longPress"); };
      d->onLongPressUp = [this] { add("longPressUp"); };
    }
    if (g & horizontal) {
      d->onHorizontalDragStart = [this](const DragStartDetails&) { add("hStart"); };
      d->onHorizontalDragUpdate = [this](const DragUpdateDetails& u) {
        add("hUpdate");
        // Checked at each update, also those the log merges: in the slop case the pointer goes
        // from y 301 to 302, yet a horizontal drag reports no vertical movement.
        EXPECT_EQ(u.delta.y(), 0);
      };
      d->onHorizontalDragEnd = [this](const DragEndDetails&) { add("hEnd"); };
    }
    if (g & vertical) {
      // With no update callback set, a vertical drag logs just its start and end.
      d->onVerticalDragStart = [this](const DragStartDetails&) { add("vStart"); };
      d->onVerticalDragEnd = [this](const DragEndDetails&) { add("vEnd"); };
    }
    if (g & nestedTap) {
      // An outer detector with a tap of its own: the inner one, deeper on the hit path, wins.
      auto outer = make<GestureDetector>(d);
      outer->behavior = HitTestBehavior::opaque;
      outer->onTap = [this] { add("outerTap"); };
      return make<Center>(outer);
    }
    return make<Center>(d);
  }
  QStringList log;
};

TEST_P(GestureDetectorArena, WinnerAndCallbacks) {
  const ArenaCase& c = GetParam();
  ViewTester tester;  // 800 x 600: the detector spans (300, 200) to (500, 400)
  tester.pumpWidget(detector(c.gestures));
  PointerTester pointer(tester, PointerDeviceKind::touch);
  for (const Step& s : c.script) {
    const Duration at = milliseconds(s.atMs);
    // Pumps only the time left until the step: after one at 16, a step at 32 pumps 16 ms. Timers
    // due by then run before the pointer event, which lets a held press turn into a long press
    // first.
    if (at > tester.clock().now()) tester.pump(at - tester.clock().now());
    switch (s.what) {
      case 'd': pointer.down({s.x, s.y}); break;
      case 'm': pointer.moveTo({s.x, s.y}); break;
      case 'u': pointer.up(); break;
      // Appended directly, past the merging in add(), so each mark shows.
      case '|': log << "|"; break;
      // A wait ends up here: the pump above was its whole effect.
      default: break;
    }
  }
  EXPECT_EQ(log.join(',').toStdString(), c.expected.join(',').toStdString());
}

// The two tap-against-drag cases differ in timing. With moves from 16 ms on, the tap loses before
// its tapDown was shown, so no tapCancel follows. With the first move at 150 ms, tapDown is
// already in the log and losing adds tapCancel. Test names are built from the index, since
// GoogleTest does not accept the spaces in the case names.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GestureDetectorArena,
    ::testing::Values(
        ArenaCase{"tap", tap | horizontal, {{'d', 400, 300, 0}, {'u', 400, 300, 50}}, {"tapDown", "tap"}},
        ArenaCase{"drag past the slop beats the tap",
                  tap | horizontal,
                  {{'d', 400, 300, 0}, {'m', 410, 300, 16}, {'m', 430, 301, 32}, {'m', 460, 302, 48}, {'u', 0, 0, 64}},
                  {"hStart", "hUpdate", "hEnd"}},
        ArenaCase{"a drag after the tap-down delay cancels the shown press",
                  tap | horizontal,
                  {{'d', 400, 300, 0}, {'m', 450, 300, 150}, {'m', 470, 300, 166}, {'u', 0, 0, 200}},
                  {"tapDown", "tapCancel", "hStart", "hUpdate", "hEnd"}},
        ArenaCase{"vertical movement goes to the vertical drag",
                  horizontal | vertical,
                  {{'d', 400, 300, 0}, {'m', 402, 340, 16}, {'u', 0, 0, 32}},
                  {"vStart", "vEnd"}},
        ArenaCase{"a held press becomes a long press",
                  tap | longPress,
                  {{'d', 400, 300, 0}, {'w', 0, 0, 600}, {'u', 0, 0, 700}},
                  {"tapDown", "tapCancel", "longPress", "longPressUp"}},
        ArenaCase{"a press released before the long-press time is a tap",
                  tap | longPress,
                  {{'d', 400, 300, 0}, {'u', 400, 300, 200}, {'w', 0, 0, 800}},
                  {"tapDown", "tap"}},
        ArenaCase{"two quick taps are a double tap and no tap",
                  tap | doubleTap,
                  {{'d', 400, 300, 0}, {'u', 400, 300, 50}, {'d', 405, 302, 150}, {'u', 405, 302, 200}, {'w', 0, 0, 800}},
                  {"doubleTap"}},
        ArenaCase{"a lone tap waits until no second tap can come",
                  tap | doubleTap,
                  {{'d', 400, 300, 0}, {'u', 400, 300, 50}, {'|', 0, 0, 60}, {'w', 0, 0, 800}},
                  {"|", "tapDown", "tap"}},
        ArenaCase{"the inner detector's tap wins over the outer one",
                  tap | nestedTap,
                  {{'d', 400, 300, 0}, {'u', 400, 300, 50}},
                  {"tapDown", "tap"}}),
    [](const ::testing::TestParamInfo<ArenaCase>& i) { return "case" + std::to_string(i.index); });

TEST(GestureDetectorTest, RecognizersOutliveRebuildsAndListenerSeesRawEvents) {
  QStringList log;
  int taps = 0;
  ViewTester tester;
  auto build = [&](int generation) {
    auto d = make<GestureDetector>(make<SizedBox>(100.0, 100.0));
    d->behavior = HitTestBehavior::opaque;
    // Adds the generation, so the total tells which build's callback ran: 10 means the second one
    // alone, 1 the first, 11 both.
    d->onTap = [&taps, generation] { taps += generation; };
    auto l = make<Listener>(d);
    l->onPointerDown = [&log](const PointerEvent& e) { log << QStringLiteral("down %1").arg(e.localPosition.x()); };
    l->onPointerUp = [&log](const PointerEvent&) { log << "up"; };
    // Placed in the top left corner, so local and view coordinates agree and a press at x 30 logs
    // "down 30".
    return make<Align>(Alignment::topLeft(), l);
  };
  tester.pumpWidget(build(1));
  auto* state = tester.findState<RawGestureDetectorState>();
  ASSERT_NE(state, nullptr);
  GestureRecognizer* before = state->recognizer(typeid(TapGestureRecognizer));
  PointerTester pointer(tester, PointerDeviceKind::mouse);
  pointer.down({30, 30});
  // A rebuild in the middle of the press keeps the recognizer, which keeps the pointer, and
  // the new callback is the one called.
  tester.pumpWidget(build(10));
  EXPECT_EQ(state->recognizer(typeid(TapGestureRecognizer)), before);
  pointer.up();
  EXPECT_EQ(taps, 10);
  EXPECT_EQ(log, (QStringList{"down 30", "up"}));
  // Outside the box nothing is hit.
  pointer.tap({300, 300});
  EXPECT_EQ(taps, 10);
}

// One callback alone: the detector makes just the recognizer that serves it and hands the
// callback on, with the detector's devices and (for drags) start behavior.
struct RelayCase {
  const char* name;
  std::function<void(GestureDetector&)> set;
  std::type_index type;
  // Tells whether the recognizer's field holds a callback at all, not which one.
  std::function<bool(GestureRecognizer&)> relayed;
};

// The generic lambda takes any arguments, so one macro serves callbacks of different signatures.
// The two field names are separate because they can differ: onPanEnd on the detector becomes onEnd
// on the recognizer. The static_cast relies on the recognizer having been looked up by the same
// type R.
#define RELAY_CASE(R, detectorField, recognizerField)                                          \
  RelayCase {                                                                                   \
    #detectorField, [](GestureDetector& d) { d.detectorField = [](auto&&...) {}; }, typeid(R), \
        [](GestureRecognizer& r) { return bool(static_cast<R&>(r).recognizerField); }         \
  }

TEST(GestureDetectorTest, MakesOnlyTheRecognizerACallbackNeeds) {
  const std::vector<RelayCase> cases = {
      RELAY_CASE(DoubleTapGestureRecognizer, onDoubleTapCancel, onDoubleTapCancel),
      RELAY_CASE(TapGestureRecognizer, onSecondaryTapUp, onSecondaryTapUp),
      RELAY_CASE(LongPressGestureRecognizer, onLongPressMoveUpdate, onLongPressMoveUpdate),
      RELAY_CASE(VerticalDragGestureRecognizer, onVerticalDragCancel, onCancel),
      RELAY_CASE(HorizontalDragGestureRecognizer, onHorizontalDragDown, onDown),
      RELAY_CASE(PanGestureRecognizer, onPanEnd, onEnd),
      RELAY_CASE(ScaleGestureRecognizer, onScaleUpdate, onUpdate),
  };
  for (const RelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester tester;
    auto d = make<GestureDetector>(make<SizedBox>(100.0, 100.0));
    d->supportedDevices = {PointerDeviceKind::touch};
    d->dragStartBehavior = DragStartBehavior::down;
    c.set(*d);
    tester.pumpWidget(d);
    auto* state = tester.findState<RawGestureDetectorState>();
    ASSERT_NE(state, nullptr);
    // Asks for all seven types in the table, so a recognizer made needlessly for another row fails
    // here too.
    for (const RelayCase& other : cases)
      EXPECT_EQ(state->recognizer(other.type) != nullptr, other.type == c.type) << other.name;
    GestureRecognizer* r = state->recognizer(c.type);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(c.relayed(*r));
    EXPECT_EQ(r->supportedDevices, std::set<PointerDeviceKind>{PointerDeviceKind::touch});
    // The cast gives null for a recognizer that is not a drag, and the start behavior is then not
    // checked.
    if (auto* drag = dynamic_cast<DragGestureRecognizer*>(r)) {
      EXPECT_EQ(drag->dragStartBehavior, DragStartBehavior::down);
    }
  }
}

// A rebuild while a pointer is down may replace render objects on its hit path; the rest of the
// press reaches only the objects still alive (the sanitizer catches a touch of a freed one).
TEST(GestureDetectorTest, APressOutlivesTheReplacementOfAnObjectItHit) {
  ViewTester tester;
  int generation = 0, ups = 0;
  // The outer listener has no key and keeps its type, so the second pump updates it in place while
  // the inner one is replaced.
  auto tree = [&] {
    // A new key each generation: the inner listener's render object is replaced.
    auto inner = make<Listener>(make<SizedBox>(100.0, 100.0), valueKey(generation));
    inner->behavior = HitTestBehavior::opaque;
    inner->onPointerUp = [&](const PointerEvent&) { ++ups; };
    auto outer = make<Listener>(make<Center>(inner));
    outer->onPointerUp = [&](const PointerEvent&) { ++ups; };
    return outer;
  };
  tester.pumpWidget(tree());
  PointerTester mouse(tester);
  mouse.down({400, 300});
  ++generation;
  tester.pumpWidget(tree());
  mouse.up();
  EXPECT_EQ(ups, 1);  // the outer listener, kept; the freed inner one is skipped
}

#undef RELAY_CASE

}  // namespace
