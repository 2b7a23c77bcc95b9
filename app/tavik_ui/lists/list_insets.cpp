/*
 * Chooses the list insets for a context: insets given by the view scope win, and the media width
 * is consulted only when there are none.
 */
#include "app/tavik_ui/lists/list_insets.h"

#include "app/tavik_ui/app_root/view_scope.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

ListInsets ListInsets::forWidth(double width) {
  if (width > 402) return {20, 20};
  if (width >= 400 && width <= 402) return {20, 16};
  return {16, 16};
}

ListInsets ListInsets::of(tk::BuildContext& context) {
  if (std::optional<ListInsets> scoped = ViewScope::listInsetsOf(context)) return *scoped;
  return forWidth(tk::MediaQuery::sizeOf(context).width());
}

}  // namespace tavik
