#include "pages.h"

#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/scroll/page_scroll_controller.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

#include <limits>

namespace tavik::gallery {

namespace {

tk::WidgetRef header(const QString& text) {
  return tk::make<tk::SliverToBoxAdapter>(
      tk::make<tk::Padding>(tk::EdgeInsets{28, 20, 28, 8}, tk::make<tk::Text>(text)));
}

tk::WidgetRef list(int count, bool anchorAtEnd) {
  auto l = tk::make<SliverTavikList>(count, [count](tk::BuildContext&, int i) {
    return tk::make<tk::Padding>(tk::EdgeInsets{20, 0, 20, 0}, longListRow(i, count));
  });
  l->anchorAtEnd = anchorAtEnd;
  return l;
}

// Earlier rows above the latest ones; the page opens at its far end (an initial offset past
// the end is clamped into range when the content's extent arrives).
tk::WidgetRef twoListsPage() {
  auto controller = std::make_shared<_PageScrollController>(std::numeric_limits<double>::max());
  const std::vector<tk::WidgetRef> slivers{header(QStringLiteral("Earlier")), list(5000, false),
                                           header(QStringLiteral("Latest")), list(300, true)};
  return tk::make<tk::Scrollable>(
      [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
      controller);
}

}  // namespace

std::vector<KitGalleryPage> longListPages() { return {{QStringLiteral("Two long lists"), twoListsPage}}; }

}  // namespace tavik::gallery
