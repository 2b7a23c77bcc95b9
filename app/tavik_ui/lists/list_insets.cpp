#include "app/tavik_ui/lists/list_insets.h"

#include "toolkit/widgets/media_query.h"

namespace tavik {

ListInsets ListInsets::forWidth(double width) {
  if (width > 402) return {20, 20};
  if (width >= 400 && width <= 402) return {20, 16};
  return {16, 16};
}

ListInsets ListInsets::of(tk::BuildContext& context) { return forWidth(tk::MediaQuery::sizeOf(context).width()); }

}  // namespace tavik
