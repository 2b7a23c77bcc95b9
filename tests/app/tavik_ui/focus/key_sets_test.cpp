/*
 * Checks which key events count as a remote's select key and which ones a Control shortcut
 * accepts. The events are built by hand and passed straight to the predicates, so no view or focus
 * is needed.
 */
#include "app/tavik_ui/focus/key_sets.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

tk::KeyEvent event(int key, Qt::KeyboardModifiers m = Qt::NoModifier, tk::KeyEvent::Type t = tk::KeyEvent::Type::down) {
  return tk::KeyEvent{t, key, m, {}};
}

TEST(KeySetsTest, SelectKeysAndControlShortcuts) {
  for (int k : {Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter}) EXPECT_TRUE(isRemoteSelectKey(event(k))) << k;
  for (int k : {Qt::Key_Space, Qt::Key_A, Qt::Key_Escape}) EXPECT_FALSE(isRemoteSelectKey(event(k))) << k;

  const tk::SingleActivator close = controlSingleActivator(Qt::Key_W);
  EXPECT_TRUE(close.accepts(event(Qt::Key_W, Qt::ControlModifier)));
  EXPECT_TRUE(close.accepts(event(Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier)));  // Num Lock ignored
  EXPECT_TRUE(close.accepts(event(Qt::Key_W, Qt::ControlModifier, tk::KeyEvent::Type::repeat)));
  // Shift makes it a different shortcut, whereas the keypad flag above does not count as an extra
  // modifier.
  EXPECT_FALSE(close.accepts(event(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier)));
  EXPECT_FALSE(close.accepts(event(Qt::Key_W)));
  EXPECT_FALSE(close.accepts(event(Qt::Key_W, Qt::ControlModifier, tk::KeyEvent::Type::up)));
}

}  // namespace
}  // namespace tavik
