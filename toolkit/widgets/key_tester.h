#pragma once

// Sends key input to a ViewTester's view as a keyboard makes it: physical keys (USB HID usages)
// pressed, repeated and released, each with the Qt key a US layout gives and the modifiers of
// the other keys held, through the hardware keyboard and then the focus manager. A frame is
// pumped after each event. Keys still held are released (and forgotten) when it goes.

#include <initializer_list>
#include <vector>

#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/widgets/view_tester.h"

namespace tk {

class KeyTester final {
 public:
  explicit KeyTester(ViewTester& tester, FocusManager& focus = FocusManager::instance());
  ~KeyTester();
  KeyTester(const KeyTester&) = delete;
  KeyTester& operator=(const KeyTester&) = delete;

  KeyEventResult down(quint32 usage);
  KeyEventResult repeat(quint32 usage);
  KeyEventResult up(quint32 usage);
  // Presses the keys in order, then releases them in reverse (Ctrl+Shift+A).
  void chord(std::initializer_list<quint32> usages);

 private:
  KeyEventResult send(KeyEvent::Type type, quint32 usage);
  ViewTester& _tester;
  FocusManager& _focus;
  std::vector<quint32> _held;
};

}  // namespace tk
