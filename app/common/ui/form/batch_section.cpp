/*
 * Builds a borderless, growing text field as the only row of a section, with the preview as its
 * footer. It keeps no state: the preview is computed at build time from the caller's controller
 * and `parsed`, so the caller has to rebuild it with a fresh `parsed` after onChanged for the
 * preview to follow the typing.
 */
#include "app/common/ui/form/batch_section.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/shapes/input_border.h"

namespace ov {

tk::WidgetRef BatchSection::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  auto area = tk::make<tavik::TextField>(controller);
  tavik::InputDecoration d;
  d.hintText = input.hint;
  d.border = std::make_shared<tavik::NoInputBorder>();
  d.contentPadding = tk::EdgeInsets{};
  d.isCollapsed = true;
  area->decoration = d;
  area->enabled = true;
  area->minLines = 4;
  area->maxLines = std::nullopt;  // grows with the text
  area->autofocus = true;
  area->onChanged = onChanged;
  auto row = tk::make<tavik::DecorationListItem>(area);
  tavik::SectionOptions options;
  options.last = true;
  options.footer = batchPreviewOf(controller->text(), parsed, t);
  return tavik::generateSection({row}, options);
}

}  // namespace ov
