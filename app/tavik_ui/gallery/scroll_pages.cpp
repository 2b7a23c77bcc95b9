#include "pages.h"

#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/scroll/floating_scrollbar.h"
#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

#include <cmath>

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// The 100,000-row list under a floating scrollbar whose pill names the row a drag arrives at,
// beside a short list that gets its bar from the scroll behaviour.
WidgetRef scrollbarsPage() {
  constexpr int kRows = 100000;
  auto controller = std::make_shared<tk::ScrollController>();
  auto floating = tk::make<FloatingScrollbar>(
      controller, [](double f) { return QStringLiteral("Row %1").arg(std::lround(f * (kRows - 1))); },
      longList(kRows, controller));
  floating->thumbVisibility = true;

  auto shortList = tk::make<TavikListView>(40, [](tk::BuildContext&, int i) -> WidgetRef {
    auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Item %1").arg(i + 1)));
    row->onTap = [] {};
    return row;
  });
  shortList->padding = tk::EdgeInsets{20, 12, 20, 12};
  auto behaviour = tk::make<tk::ScrollConfiguration>(std::make_shared<ShowBarScrollBehavior>(), shortList);

  auto column = [](const QString& title, WidgetRef body) -> WidgetRef {
    auto c = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<ListHeader>(title), tk::make<tk::Expanded>(std::move(body))});
    c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return tk::make<tk::Expanded>(c);
  };
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
      column(QStringLiteral("Floating scrollbar over 100,000 rows"), floating),
      column(QStringLiteral("A bar from the scroll behaviour"), behaviour),
  });
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return row;
}

}  // namespace

std::vector<KitGalleryPage> scrollPages() {
  return {
      {QStringLiteral("Scrollbars"), scrollbarsPage},
  };
}

}  // namespace tavik::gallery
