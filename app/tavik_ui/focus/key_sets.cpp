/*
 * Keeps one fixed set of select keys, built on first call and shared by its callers, and builds
 * Control shortcuts on demand.
 */
#include "app/tavik_ui/focus/key_sets.h"

namespace tavik {

const std::set<int>& remoteSelectKeys() {
  static const std::set<int> keys{Qt::Key_Select, Qt::Key_Enter, Qt::Key_Return};
  return keys;
}

bool isRemoteSelectKey(const tk::KeyEvent& e) { return remoteSelectKeys().count(e.key) > 0; }

tk::SingleActivator controlSingleActivator(int key) { return tk::SingleActivator{key, Qt::ControlModifier, true}; }

}  // namespace tavik
