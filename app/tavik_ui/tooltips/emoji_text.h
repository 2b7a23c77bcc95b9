#pragma once
#include "app/tavik_ui/strings/emoji_font.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

// A text whose emoji runs (as the nearest `EmojiFont` finds them) are set in the emoji font;
// without a scope above it, one plain run.
class EmojiText final : public tk::StatelessWidget {
 public:
  explicit EmojiText(QString text, std::optional<tk::TextStyle> style = std::nullopt, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), text(std::move(text)), style(std::move(style)) {}
  QString text;
  std::optional<tk::TextStyle> style;
  std::optional<int> maxLines;
  std::optional<tk::TextOverflow> overflow;  // none: clip
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The one-line width of `text` laid out as this view lays it out, in logical pixels.
  static double widthOf(tk::BuildContext& context, const QString& text, std::optional<tk::TextStyle> style);
};

// The spans of `text`: the stretches between emoji matches in `style`, each match in `style`
// with the font's family; all under one span without a style.
tk::TextSpan _spanOf(const QString& text, const std::optional<tk::TextStyle>& style, const EmojiFont* font);

}  // namespace tavik
