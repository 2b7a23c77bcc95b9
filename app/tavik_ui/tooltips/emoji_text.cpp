/*
 * Draws and measures text whose emoji runs use their own font family. Both EmojiText::build and
 * widthOf split the string with _spanOf, using the nearest EmojiFont, so the measured runs break
 * where the drawn ones do. They also take bold text, scale and direction from the same context.
 */
#include "app/tavik_ui/tooltips/emoji_text.h"

#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"

namespace tavik {

tk::TextSpan _spanOf(const QString& text, const std::optional<tk::TextStyle>& style, const EmojiFont* font) {
  if (!font || !font->pattern) return tk::TextSpan(text, style);
  std::vector<tk::TextSpan> spans;
  // `at` is the end of the text already turned into spans. For "hi", an emoji of two UTF-16 units
  // and "!", the match covers 2 to 4: "hi" is added, then the emoji, `at` becomes 4, and the rest
  // gives "!".
  qsizetype at = 0;
  for (auto it = font->pattern->globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // A pattern may match the empty string; such a match would only add an empty span.
    if (m.capturedLength() == 0) continue;
    if (m.capturedStart() > at) spans.emplace_back(text.mid(at, m.capturedStart() - at), style);
    // Starts from a copy of the style, so an emoji keeps the size and colour of its neighbours and
    // changes only the family.
    tk::TextStyle emoji = style.value_or(tk::TextStyle{});
    emoji.fontFamily = font->fontFamily;
    spans.emplace_back(m.captured(), emoji);
    at = m.capturedEnd();
  }
  if (at < text.size()) spans.emplace_back(text.mid(at), style);
  return tk::TextSpan(QString(), std::nullopt, std::move(spans));
}

tk::WidgetRef EmojiText::build(tk::BuildContext& context) const {
  const auto* def = tk::DefaultTextStyle::of(context);
  tk::TextStyle base = def ? def->style : tk::TextStyle{};
  if (style) base = base.merge(*style);
  // Bold text only raises the base weight: an unset one counts as 400 and becomes 700, while 900
  // stays.
  if (tk::MediaQuery::boldTextOf(context)) base.fontWeight = std::max(700, base.fontWeight.value_or(400));
  auto r = tk::make<tk::RichText>(_spanOf(text, style, EmojiFont::of(context)));
  r->baseStyle = base;
  r->maxLines = maxLines;
  r->overflow = overflow.value_or(tk::TextOverflow::clip);
  r->textDirection = tk::Directionality::maybeOf(context);
  r->textScale = tk::MediaQuery::textScalerOf(context).factor;
  // The scope alone decides which runs are emoji.
  r->emojiFontFamily = QString();
  return r;
}

double EmojiText::widthOf(tk::BuildContext& context, const QString& text, std::optional<tk::TextStyle> style) {
  // The weight is applied even when no style was given, as bold glyphs can be wider.
  if (tk::MediaQuery::boldTextOf(context)) {
    tk::TextStyle bold;
    bold.fontWeight = 700;
    style = style.value_or(tk::TextStyle{}).merge(bold);
  }
  // The painter is a local value: released on every path out, failures included.
  tk::RichTextPainter painter;
  // The style sits on the outer span and the runs get none of their own, apart from the family on
  // emoji.
  painter.setText(tk::TextSpan(QString(), style, {_spanOf(text, std::nullopt, EmojiFont::of(context))}));
  painter.setTextDirection(tk::Directionality::maybeOf(context).value_or(tk::TextDirection::ltr));
  painter.setTextScale(tk::MediaQuery::textScalerOf(context).factor);
  painter.setMaxLines(1);
  painter.setEmojiFont(QString());
  painter.layout();
  // Read after layout, with the direction, scale and line limit already set on the painter.
  return painter.maxIntrinsicWidth();
}

}  // namespace tavik
