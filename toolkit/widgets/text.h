#pragma once
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// The text style (and wrapping rules) that Text uses where it sets none.
class DefaultTextStyle final : public InheritedWidget {
 public:
  DefaultTextStyle(TextStyle style, WidgetRef child, KeyRef key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), style(std::move(style)) {}
  TextStyle style;
  TextAlign textAlign = TextAlign::start;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  bool updateShouldNotify(const InheritedWidget& old) const override;
  static const DefaultTextStyle* of(BuildContext& context);
  // Merges `style` over the ambient one.
  static WidgetRef merge(BuildContext& context, const TextStyle& style, WidgetRef child);
};

// The render-level paragraph: every field explicit.
class RawParagraph final : public LeafRenderObjectWidget {
 public:
  RawParagraph(QString text, TextStyle style) : text(std::move(text)), style(std::move(style)) {}
  QString text;
  TextStyle style;
  TextAlign textAlign = TextAlign::start;
  TextDirection textDirection = TextDirection::ltr;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  double textScale = 1.0;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// A run of text in one style, merged over DefaultTextStyle, scaled by the ambient text
// scaler, bolded when the platform asks for bold text, and laid out in the ambient direction
// unless given one.
class Text final : public StatelessWidget {
 public:
  explicit Text(QString data, std::optional<TextStyle> style = std::nullopt, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), data(std::move(data)), style(std::move(style)) {}
  QString data;
  std::optional<TextStyle> style;
  std::optional<TextAlign> textAlign;
  std::optional<TextDirection> textDirection;  // none: the ambient Directionality
  std::optional<bool> softWrap;
  std::optional<TextOverflow> overflow;
  std::optional<int> maxLines;
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk
