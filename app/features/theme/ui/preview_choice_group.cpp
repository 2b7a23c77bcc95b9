/*
 * Makes one list row per choice and hands the joined rows to the section under the header. Only a
 * row's index is reported on a tap, so the caller must keep its values in the order of `rows`.
 */
#include "app/features/theme/ui/preview_choice_group.h"

#include "app/features/theme/ui/theme_section.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

tk::WidgetRef _PreviewChoiceRows::build(tk::BuildContext& context) const {
  std::vector<tk::WidgetRef> items;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    auto label = tk::make<tk::Text>(r.label);
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    auto row = tk::make<tavik::DecorationListItem>(label);
    // The picture says nothing the label does not.
    if (r.preview) row->leading = tk::make<tk::ExcludeSemantics>(r.preview);
    row->selected = r.selected;
    if (r.selected) row->trailing = tk::make<tavik::SelectionCheck>();
    // The handler holds its own copies of the callback and the index; with an empty callback a tap
    // does nothing.
    row->onTap = [onTap = onTap, i] {
      if (onTap) onTap(i);
    };
    items.push_back(row);
  }
  return themeSection(context, header, {}, tavik::generateGroup(items));
}

}  // namespace ov
