/*
 * Translates Linux key codes to USB usages and usages to Qt keys and modifiers, and gives handlers
 * first sight of key events. An event enters through `dispatch`, which passes it to the handlers
 * and then, if none takes it, to the focus manager. The set of held keys is updated before the
 * handlers run, so a handler that asks which keys are down already sees the effect of its own
 * event. The translation functions keep no state and use 0, or no modifier, for a key they don't
 * know.
 */
#include "toolkit/focus/hardware_keyboard.h"

#include <utility>

namespace tk {

namespace {

// Linux input codes and the usages they carry (keyboard page 0x07 unless said otherwise).
constexpr std::pair<quint16, quint32> kEvdevUsages[] = {
    {1, 0x70029},   {2, 0x7001E},   {3, 0x7001F},   {4, 0x70020},   {5, 0x70021},   {6, 0x70022},   {7, 0x70023},
    {8, 0x70024},   {9, 0x70025},   {10, 0x70026},  {11, 0x70027},  {12, 0x7002D},  {13, 0x7002E},  {14, 0x7002A},
    {15, 0x7002B},  {16, 0x70014},  {17, 0x7001A},  {18, 0x70008},  {19, 0x70015},  {20, 0x70017},  {21, 0x7001C},
    {22, 0x70018},  {23, 0x7000C},  {24, 0x70012},  {25, 0x70013},  {26, 0x7002F},  {27, 0x70030},  {28, 0x70028},
    {29, 0x700E0},  {30, 0x70004},  {31, 0x70016},  {32, 0x70007},  {33, 0x70009},  {34, 0x7000A},  {35, 0x7000B},
    {36, 0x7000D},  {37, 0x7000E},  {38, 0x7000F},  {39, 0x70033},  {40, 0x70034},  {41, 0x70035},  {42, 0x700E1},
    {43, 0x70031},  {44, 0x7001D},  {45, 0x7001B},  {46, 0x70006},  {47, 0x70019},  {48, 0x70005},  {49, 0x70011},
    {50, 0x70010},  {51, 0x70036},  {52, 0x70037},  {53, 0x70038},  {54, 0x700E5},  {55, 0x70055},  {56, 0x700E2},
    {57, 0x7002C},  {58, 0x70039},  {59, 0x7003A},  {60, 0x7003B},  {61, 0x7003C},  {62, 0x7003D},  {63, 0x7003E},
    {64, 0x7003F},  {65, 0x70040},  {66, 0x70041},  {67, 0x70042},  {68, 0x70043},  {69, 0x70053},  {70, 0x70047},
    {71, 0x7005F},  {72, 0x70060},  {73, 0x70061},  {74, 0x70056},  {75, 0x7005C},  {76, 0x7005D},  {77, 0x7005E},
    {78, 0x70057},  {79, 0x70059},  {80, 0x7005A},  {81, 0x7005B},  {82, 0x70062},  {83, 0x70063},  {86, 0x70064},
    {87, 0x70044},  {88, 0x70045},  {96, 0x70058},  {97, 0x700E4},  {98, 0x70054},  {99, 0x70046},  {100, 0x700E6},
    {102, 0x7004A}, {103, 0x70052}, {104, 0x7004B}, {105, 0x70050}, {106, 0x7004F}, {107, 0x7004D}, {108, 0x70051},
    {109, 0x7004E}, {110, 0x70049}, {111, 0x7004C}, {113, 0x7007F}, {114, 0x70081}, {115, 0x70080}, {117, 0x70067},
    {119, 0x70048}, {125, 0x700E3}, {126, 0x700E7}, {127, 0x70065}, {163, 0xC00B5}, {164, 0xC00CD}, {165, 0xC00B6},
    {166, 0xC00B7}, {183, 0x70068}, {184, 0x70069}, {185, 0x7006A}, {186, 0x7006B}, {187, 0x7006C}, {188, 0x7006D},
    {464, PhysicalKey::fn},
};

}  // namespace

// Scans the table from the start for the code; 30, for example, gives 0x70004. Code 464 gives the
// private `PhysicalKey::fn`, which is not a HID usage.
quint32 physicalKeyFromEvdev(quint32 code) {
  for (const auto& [evdev, usage] : kEvdevUsages)
    if (evdev == code) return usage;
  // `handleKeyEvent` takes 0 as unknown and records nothing for it, so unlisted keys can't be
  // mistaken for one another in the held set.
  return 0;
}

// Letters, the digits 1 to 9 and F1 to F12 run in the same order in both numberings, so an offset
// is enough: 0x70006 is 2 past the A key and gives `Qt::Key_C`.
int qtKeyOfPhysicalKey(quint32 usage) {
  if (usage >= 0x70004 && usage <= 0x7001D) return Qt::Key_A + int(usage - 0x70004);
  if (usage >= 0x7001E && usage <= 0x70026) return Qt::Key_1 + int(usage - 0x7001E);
  // The usages put 0 after 9, while Qt puts `Key_0` before `Key_1`, so 0 can't be part of the
  // range above.
  if (usage == 0x70027) return Qt::Key_0;
  if (usage >= 0x7003A && usage <= 0x70045) return Qt::Key_F1 + int(usage - 0x7003A);
  switch (usage) {
    case 0x70028: return Qt::Key_Return;
    case 0x70029: return Qt::Key_Escape;
    case 0x7002A: return Qt::Key_Backspace;
    case 0x7002B: return Qt::Key_Tab;
    case 0x7002C: return Qt::Key_Space;
    case 0x70039: return Qt::Key_CapsLock;
    case 0x7004F: return Qt::Key_Right;
    case 0x70050: return Qt::Key_Left;
    case 0x70051: return Qt::Key_Down;
    case 0x70052: return Qt::Key_Up;
    case 0x70058: return Qt::Key_Enter;  // the keypad's
    case 0x700E0: case 0x700E4: return Qt::Key_Control;
    case 0x700E1: case 0x700E5: return Qt::Key_Shift;
    case 0x700E2: case 0x700E6: return Qt::Key_Alt;
    case 0x700E3: case 0x700E7: return Qt::Key_Meta;
    default: return 0;
  }
}

// Left and right keys give the same modifier. The release of one therefore doesn't prove the
// modifier is up, as its twin may still be held.
Qt::KeyboardModifiers qtModifierOfPhysicalKey(quint32 usage) {
  switch (usage) {
    case 0x700E0: case 0x700E4: return Qt::ControlModifier;
    case 0x700E1: case 0x700E5: return Qt::ShiftModifier;
    case 0x700E2: case 0x700E6: return Qt::AltModifier;
    case 0x700E3: case 0x700E7: return Qt::MetaModifier;
    default: return Qt::NoModifier;
  }
}

HardwareKeyboard& HardwareKeyboard::instance() {
  static HardwareKeyboard keyboard;
  return keyboard;
}

// Ids only count up, and the map is sorted by id, which is what makes the handlers run in the
// order added.
int HardwareKeyboard::addHandler(Handler handler) {
  const int id = _next++;
  _handlers.emplace(id, std::move(handler));
  return id;
}

// An id that is unknown or already removed is ignored.
void HardwareKeyboard::removeHandler(int id) { _handlers.erase(id); }

bool HardwareKeyboard::handleKeyEvent(const KeyEvent& e, quint32 physicalKey) {
  if (physicalKey != 0) {
    // A repeat inserts as well. It changes nothing for a key already held, but puts back one that
    // `clearState` forgot while it was still down.
    if (e.type == KeyEvent::Type::up)
      _pressed.erase(physicalKey);
    else
      _pressed.insert(physicalKey);
  }
  // A copy: a handler may add or remove handlers.
  const std::map<int, Handler> handlers = _handlers;
  // The lookup in the live map skips a handler that an earlier one removed during this event. One
  // added meanwhile is not in the copy and first runs at the next event. The copy also keeps a
  // handler's function alive if it removes itself while running.
  for (const auto& [id, handler] : handlers)
    if (_handlers.contains(id) && handler(e, physicalKey)) return true;
  return false;
}

KeyEventResult HardwareKeyboard::dispatch(const KeyEvent& e, quint32 physicalKey, FocusManager& focus) {
  // The held set is updated even when a handler takes the event here, so a swallowed release
  // doesn't leave its key marked as down.
  if (handleKeyEvent(e, physicalKey)) return KeyEventResult::handled;
  return focus.handleKeyEvent(e);
}

}  // namespace tk
