#include "app/common/emoji_pattern.h"

namespace ov {

const QRegularExpression& emojiPattern() {
  // U+FE0F variation selector 16, U+20E3 combining enclosing keycap, U+200D zero-width joiner.
  static const QRegularExpression pattern(
      QStringLiteral("\\p{RI}\\p{RI}|[#*0-9]\\x{FE0F}?\\x{20E3}|\\p{Emoji}(?<![#*0-9])"
                     "(?:\\p{EMod}|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?"
                     "(?:\\x{200D}\\p{Emoji}(?:\\p{EMod}|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?)*"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

}  // namespace ov
