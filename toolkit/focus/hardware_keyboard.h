#pragma once

// The physical keyboard: the keys held down, each named by its USB HID usage (the usage page in
// the upper 16 bits, the usage id in the lower 16; 0x70004 is the A key wherever the layout puts
// the letter), and handlers that see every key event before focus handling does.

#include <QtGlobal>

#include <functional>
#include <map>
#include <set>

#include "toolkit/focus/focus_node.h"

namespace tk {

namespace PhysicalKey {
inline constexpr quint32 keyA = 0x70004;
inline constexpr quint32 digit1 = 0x7001E;
inline constexpr quint32 enter = 0x70028;
inline constexpr quint32 escape = 0x70029;
inline constexpr quint32 tab = 0x7002B;
inline constexpr quint32 capsLock = 0x70039;
inline constexpr quint32 f1 = 0x7003A;
inline constexpr quint32 controlLeft = 0x700E0;
inline constexpr quint32 shiftLeft = 0x700E1;
inline constexpr quint32 altLeft = 0x700E2;
inline constexpr quint32 metaLeft = 0x700E3;
inline constexpr quint32 controlRight = 0x700E4;
inline constexpr quint32 shiftRight = 0x700E5;
inline constexpr quint32 altRight = 0x700E6;
inline constexpr quint32 metaRight = 0x700E7;
// Fn has no usage in the tables; this private value lies outside every page.
inline constexpr quint32 fn = 0x12;
}  // namespace PhysicalKey

// The usage of a Linux input key code (an X server's key code minus 8); 0 when unknown.
quint32 physicalKeyFromEvdev(quint32 code);
// The Qt key a usage produces on a US layout (letters as capitals); 0 when none.
int qtKeyOfPhysicalKey(quint32 usage);
// The Qt modifier a usage is one of the keys of; none for other keys.
Qt::KeyboardModifiers qtModifierOfPhysicalKey(quint32 usage);

class HardwareKeyboard final {
 public:
  // True: the handler took the event, and nothing else sees it.
  using Handler = std::function<bool(const KeyEvent&, quint32 physicalKey)>;

  static HardwareKeyboard& instance();

  const std::set<quint32>& physicalKeysPressed() const { return _pressed; }
  bool isPhysicalKeyPressed(quint32 usage) const { return _pressed.contains(usage); }

  int addHandler(Handler handler);
  void removeHandler(int id);

  // Records the key as held or released (physical key 0, unknown, changes nothing), then calls
  // the handlers in the order added, over a copy, until one takes it.
  bool handleKeyEvent(const KeyEvent& e, quint32 physicalKey);
  // The way every key event enters: this keyboard first, then `focus` unless a handler took it.
  KeyEventResult dispatch(const KeyEvent& e, quint32 physicalKey, FocusManager& focus);
  // Forgets every held key (the window lost the keyboard; a test starts clean).
  void clearState() { _pressed.clear(); }

 private:
  std::set<quint32> _pressed;
  std::map<int, Handler> _handlers;
  int _next = 1;
};

}  // namespace tk
