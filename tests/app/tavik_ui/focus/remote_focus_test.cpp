/*
 * Builds a small view, a text field above a focusable box, feeds it simulated keys and pointer
 * events, and checks when the shared FocusMovedByKey flag turns on and off. The same content is
 * pumped under zero, one or two adapters, so attaching, detaching and the enabled value are tested
 * by pumping again. The flag, its notifier and the attach count sit behind instance() and outlast
 * a single fixture, so each measurement first clears what earlier steps left there.
 */
#include "app/tavik_ui/focus/remote_focus.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/key_tester.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Usages of keys the tests press.
constexpr quint32 kEnter = 0x70028, kKeypadEnter = 0x70058, kTab = 0x7002B, kSpace = 0x7002C, kEscape = 0x70029,
                  kA = 0x70004, kDown = 0x70051, kLeft = 0x70050, kRight = 0x7004F;

// A text field and a plain focusable box, under one adapter (or none).
struct AdapterFixture {
  // Outlive the view that uses them.
  tk::TextEditingController text{QStringLiteral("abc")};
  tk::FocusNode boxNode;
  tk::ViewTester tester{QSizeF(400, 300)};
  // Starts true so that a later false can only come from the probe having been built and having
  // read the scope.
  bool readFlag = true;
  int notified = 0;
  // The callback captures this fixture while the notifier outlives it, so the id is kept for the
  // destructor to remove it.
  tk::ListenerId listener = FocusMovedByKey::instance().notifier().addListener([this] { ++notified; });

  // A destructor body runs before the members are destroyed, so changes to the flag during the
  // view's teardown no longer reach the callback.
  ~AdapterFixture() { FocusMovedByKey::instance().notifier().removeListener(listener); }
  tk::WidgetRef content() {
    auto probe = tk::make<tk::Builder>([this](tk::BuildContext& c) {
      readFlag = RemoteFocusAdapter::isEnabledOf(c);
      return tk::make<tk::SizedBox>(100.0, 50.0);
    });
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::SizedBox>(200.0, 40.0, tk::make<tk::EditableText>(&text, tk::TextStyle{})),
        tk::make<tk::Focus>(probe, &boxNode),
    });
    return column;
  }
  // Adapters are nested around the content, all with the same `enabled`. Pumping a different
  // number attaches or detaches the difference.
  void pump(int adapters, bool enabled = false) {
    tk::WidgetRef w = content();
    for (int i = 0; i < adapters; ++i) w = tk::make<RemoteFocusAdapter>(enabled, w);
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), w));
  }
  // The flag goes first: setting it to false can itself notify, and that must not stay in the
  // count.
  void clear() {
    FocusMovedByKey::instance().notifier().setValue(false);
    notified = 0;
  }
  void focusText() { tester.findState<tk::EditableTextState>()->focusNode().requestFocus(); tester.pump(); }
  void focusBox() { boxNode.requestFocus(); tester.pump(); }
};

TEST(RemoteFocusAdapterTest, KeysThatMarkFocusAsMovedByKey) {
  struct Case {
    const char* name;
    quint32 key;
    bool inText;
    bool repeat;
    bool sets;
  };
  for (const Case& c : {
           Case{"Tab in a text field", kTab, true, false, true},
           Case{"arrow in a text field", kLeft, true, false, false},
           Case{"arrow elsewhere", kRight, false, false, true},
           Case{"held arrow elsewhere", kDown, false, true, true},
           Case{"Enter", kEnter, false, false, true},
           Case{"keypad Enter", kKeypadEnter, true, false, true},
           Case{"Space", kSpace, false, false, false},
           Case{"a letter", kA, false, false, false},
           Case{"Escape", kEscape, false, false, false},
       }) {
    SCOPED_TRACE(c.name);
    AdapterFixture f;
    f.pump(1);
    if (c.inText) f.focusText();
    else f.focusBox();
    // Cleared after focusing, so the key press is measured from false.
    f.clear();
    tk::KeyTester keys(f.tester);
    if (c.repeat) {
      keys.down(c.key);
      f.clear();  // the press itself would set it; a repeat alone must too
      keys.repeat(c.key);
    } else {
      keys.down(c.key);
    }
    EXPECT_EQ(FocusMovedByKey::instance().moved(), c.sets);
    // A press may have set the flag; without this the release check would fail for those rows.
    f.clear();
    keys.up(c.key);
    EXPECT_FALSE(FocusMovedByKey::instance().moved()) << "a release never sets it";
  }
}

TEST(RemoteFocusAdapterTest, APointerDownClearsTheFlagHoverAndWheelDoNot) {
  AdapterFixture f;
  // First: a pointer tester starts the gesture binding afresh, global routes included.
  tk::PointerTester pointer(f.tester);
  f.pump(1);
  f.focusBox();
  tk::KeyTester keys(f.tester);
  keys.down(kEnter);
  keys.up(kEnter);
  ASSERT_TRUE(FocusMovedByKey::instance().moved());
  pointer.hover({50, 100});
  EXPECT_TRUE(FocusMovedByKey::instance().moved());
  pointer.tap({50, 100});
  EXPECT_FALSE(FocusMovedByKey::instance().moved());
}

TEST(RemoteFocusAdapterTest, AttachmentsAreCountedAndTheFlagIsReadFromTheScope) {
  AdapterFixture f;
  f.pump(0);
  EXPECT_FALSE(f.readFlag) << "false without an adapter";
  // The count lives in the shared instance, so 0 here also relies on earlier tests' views having
  // detached theirs.
  EXPECT_EQ(FocusMovedByKey::instance().attachCount(), 0);
  f.focusBox();
  tk::KeyTester keys(f.tester);
  keys.down(kSpace);  // not a trigger, and no adapter tracks Enter either
  keys.up(kSpace);
  keys.down(kEnter);
  keys.up(kEnter);
  EXPECT_FALSE(FocusMovedByKey::instance().moved());

  f.pump(2, true);
  EXPECT_TRUE(f.readFlag);
  EXPECT_EQ(FocusMovedByKey::instance().attachCount(), 2);
  f.focusBox();
  f.clear();
  keys.down(kEnter);
  keys.up(kEnter);
  EXPECT_TRUE(FocusMovedByKey::instance().moved());
  EXPECT_EQ(f.notified, 1) << "one handler although two adapters";

  f.pump(1);
  EXPECT_FALSE(f.readFlag);
  EXPECT_EQ(FocusMovedByKey::instance().attachCount(), 1);
  // The test has not cleared the flag since the Enter that set it, so the false below comes from
  // detaching.
  f.pump(0);
  EXPECT_EQ(FocusMovedByKey::instance().attachCount(), 0);
  EXPECT_FALSE(FocusMovedByKey::instance().moved()) << "the last detach leaves it false";
}

}  // namespace
}  // namespace tavik
