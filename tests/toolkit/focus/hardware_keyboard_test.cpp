/*
 * Tests the mapping from Linux key codes to physical key usages, and the keyboard's record of held
 * keys. A dispatched event goes to the handlers in the order they were added until one returns
 * true, and presses and releases of known keys update the record.
 */
#include "toolkit/focus/hardware_keyboard.h"

#include <gtest/gtest.h>

namespace tk {
namespace {

// A code with no usage maps to 0, the same value the dispatch test passes for an unknown key.
TEST(HardwareKeyboard, LinuxKeyCodesNameThePhysicalKey) {
  struct Case {
    quint32 evdev, usage;
  };
  // Letters by position (the key right of Tab is Q), both sides of each modifier, the consumer
  // page, the private Fn value, and codes with no usage.
  for (const Case& c : {Case{16, 0x70014}, Case{30, PhysicalKey::keyA}, Case{1, PhysicalKey::escape}, Case{29, PhysicalKey::controlLeft},
                        Case{97, PhysicalKey::controlRight}, Case{125, PhysicalKey::metaLeft}, Case{100, PhysicalKey::altRight},
                        Case{58, PhysicalKey::capsLock}, Case{87, 0x70044}, Case{164, 0xC00CD}, Case{464, PhysicalKey::fn},
                        Case{0, 0}, Case{240, 0}})
    EXPECT_EQ(physicalKeyFromEvdev(c.evdev), c.usage) << c.evdev;
}

TEST(HardwareKeyboard, HeldKeysFollowDownAndUpAndAHandlerCanTakeAnEvent) {
  HardwareKeyboard& keyboard = HardwareKeyboard::instance();
  // The keyboard is one instance shared by the whole process, so keys held over from elsewhere
  // would upset the sets compared below.
  keyboard.clearState();
  FocusManager focus;
  std::vector<int> seen;
  const int first = keyboard.addHandler([&](const KeyEvent&, quint32 key) {
    seen.push_back(1);
    return key == PhysicalKey::escape;  // takes Escape only
  });
  const int second = keyboard.addHandler([&](const KeyEvent&, quint32) {
    seen.push_back(2);
    return false;
  });
  const KeyEvent down{KeyEvent::Type::down, Qt::Key_Shift, Qt::NoModifier, {}};
  EXPECT_EQ(keyboard.dispatch(down, PhysicalKey::shiftLeft, focus), KeyEventResult::ignored);
  EXPECT_TRUE(keyboard.isPhysicalKeyPressed(PhysicalKey::shiftLeft));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  seen.clear();
  EXPECT_EQ(keyboard.dispatch(KeyEvent{KeyEvent::Type::down, Qt::Key_Escape, Qt::ShiftModifier, {}}, PhysicalKey::escape, focus),
            KeyEventResult::handled);
  EXPECT_EQ(seen, std::vector<int>{1}) << "a taken event goes no further";
  // An event taken by a handler still counts as a press, so Escape joins Shift in the record.
  EXPECT_EQ(keyboard.physicalKeysPressed(), (std::set<quint32>{PhysicalKey::shiftLeft, PhysicalKey::escape}));
  keyboard.dispatch(KeyEvent{KeyEvent::Type::up, Qt::Key_Shift, Qt::NoModifier, {}}, PhysicalKey::shiftLeft, focus);
  keyboard.dispatch(KeyEvent{KeyEvent::Type::repeat, Qt::Key_A, Qt::NoModifier, {}}, 0, focus);  // unknown key: no change
  EXPECT_EQ(keyboard.physicalKeysPressed(), std::set<quint32>{PhysicalKey::escape});
  // The handlers capture the local `seen` by reference; left in the shared instance, they would
  // write to a vector that is gone.
  keyboard.removeHandler(first);
  keyboard.removeHandler(second);
  keyboard.clearState();
}

}  // namespace
}  // namespace tk
