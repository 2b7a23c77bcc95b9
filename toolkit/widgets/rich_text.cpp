/*
 * Makes the render paragraph for a rich text widget and copies the widget's fields into it, on
 * creation and on each update alike.
 */
#include "toolkit/widgets/rich_text.h"

#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/selection_area.h"

namespace tk {

std::unique_ptr<RenderObject> RichText::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderRichParagraph>(*this, c);
}

void RichText::updateRenderObject(BuildContext& context, RenderObject& ro) const {
  auto& r = static_cast<RenderRichParagraph&>(ro);
  r.setRegistrar(SelectionArea::registrarOf(context));
  r.setText(text);
  r.setBaseStyle(baseStyle);
  r.setTextAlign(textAlign);
  // A direction set on the widget wins, even over text that runs the other way.
  r.setTextDirection(textDirection.value_or(isRightToLeft(text.toPlainText()) ? TextDirection::rtl : TextDirection::ltr));
  r.setSoftWrap(softWrap);
  r.setOverflow(overflow);
  r.setMaxLines(maxLines);
  r.setTextScale(textScale);
  r.setEmojiFont(emojiFontFamily);
}

}  // namespace tk
