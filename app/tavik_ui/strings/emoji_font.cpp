/*
 * Finds the nearest emoji scope for text drawing and tells its dependants to rebuild when the
 * family or pattern object differs.
 */
#include "app/tavik_ui/strings/emoji_font.h"

namespace tavik {

bool EmojiFont::updateShouldNotify(const tk::InheritedWidget& oldWidget) const {
  const auto& old = static_cast<const EmojiFont&>(oldWidget);
  return old.fontFamily != fontFamily || old.pattern != pattern;
}

const EmojiFont* EmojiFont::of(tk::BuildContext& context) { return context.dependOnInheritedWidgetOfExactType<EmojiFont>(); }

}  // namespace tavik
