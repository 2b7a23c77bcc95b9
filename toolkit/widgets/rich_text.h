#pragma once
#include "toolkit/rendering/rich_paragraph.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// A paragraph of styled spans. The spans' styles apply over `baseStyle`; without a direction
// the text's first strong character decides it. Under a SelectionArea it can be selected.
class RichText final : public LeafRenderObjectWidget {
 public:
  explicit RichText(TextSpan text, KeyRef key = nullptr) : LeafRenderObjectWidget(std::move(key)), text(std::move(text)) {}
  TextSpan text;
  TextStyle baseStyle;
  TextAlign textAlign = TextAlign::start;
  std::optional<TextDirection> textDirection;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  double textScale = 1.0;
  QString emojiFontFamily = defaultEmojiFamily();  // empty: the font's own fallback
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
