/*
 * Takes the theme's footnote style and replaces its family and colour before creating the text
 * widget, so size and the remaining text attributes still follow the theme on each build.
 */
#include "app/common/ui/form/filter_regex_text.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/text.h"

namespace ov {

tk::WidgetRef FilterRegexText::build(tk::BuildContext& context) const {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  style.fontFamily = QString::fromLatin1(kMonospaceFamily);
  style.color = tavik::BuildContextExtension::colorScheme(context).tertiary;
  auto text = tk::make<tk::Text>(filter, style);
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  return text;
}

}  // namespace ov
