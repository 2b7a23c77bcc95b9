/*
 * Plays key events into the shared hardware keyboard and pumps a frame after each. The keys held
 * so far supply the modifiers of an event, so a modifier has to go down before the key it should
 * affect. Destruction releases what is still held, last pressed first, and then clears the
 * keyboard's state.
 */
#include "toolkit/widgets/key_tester.h"

#include <algorithm>

namespace tk {

KeyTester::KeyTester(ViewTester& tester, FocusManager& focus) : _tester(tester), _focus(focus) {}

KeyTester::~KeyTester() {
  while (!_held.empty()) up(_held.back());
  HardwareKeyboard::instance().clearState();
}

KeyEventResult KeyTester::down(quint32 usage) {
  if (std::find(_held.begin(), _held.end(), usage) == _held.end()) _held.push_back(usage);
  return send(KeyEvent::Type::down, usage);
}

KeyEventResult KeyTester::repeat(quint32 usage) { return send(KeyEvent::Type::repeat, usage); }

KeyEventResult KeyTester::up(quint32 usage) {
  const KeyEventResult result = send(KeyEvent::Type::up, usage);
  std::erase(_held, usage);
  return result;
}

void KeyTester::chord(std::initializer_list<quint32> usages) {
  for (quint32 usage : usages) down(usage);
  for (auto it = std::rbegin(usages); it != std::rend(usages); ++it) up(*it);
}

KeyEventResult KeyTester::send(KeyEvent::Type type, quint32 usage) {
  Qt::KeyboardModifiers modifiers;
  // The key itself is left out, so pressing Ctrl alone carries no Ctrl modifier.
  for (quint32 held : _held)
    if (held != usage) modifiers |= qtModifierOfPhysicalKey(held);
  KeyEvent e{type, qtKeyOfPhysicalKey(usage), modifiers, {}};
  // The range spans 26 letters: 0x70006 gives 'c', or 'C' with Shift held. With Ctrl, Alt or Meta
  // held the text stays empty.
  if (usage >= 0x70004 && usage <= 0x7001D && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    const QChar letter = QChar(u'a' + int(usage - 0x70004));
    e.text = modifiers & Qt::ShiftModifier ? letter.toUpper() : letter;
  }
  const KeyEventResult result = HardwareKeyboard::instance().dispatch(e, usage, _focus);
  _tester.pump();
  return result;
}

}  // namespace tk
