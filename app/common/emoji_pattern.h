#pragma once

// The pattern of emoji clusters in text: a flag (two regional indicators), a keycap, or an emoji
// with an optional skin tone, presentation selector or tag sequence, joined to more by
// zero-width joiners. Compiled once.

#include <QRegularExpression>

namespace ov {

const QRegularExpression& emojiPattern();

}  // namespace ov
