#pragma once

// A theme page section alone on a page titled "Theme", its content starting below the bar as
// the page's own list starts it.

#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov::testing {

inline tk::WidgetRef themeSectionPage(tk::WidgetRef section) {
  auto list = tk::make<tk::ListView>(
      [section](tk::BuildContext& context, int) -> tk::WidgetRef {
        return tk::make<tk::Padding>(tk::EdgeInsets{0, contentTopPadding(context), 0, 16}, section);
      },
      1);
  return BaseScaffold(QStringLiteral("Theme"), list);
}

}  // namespace ov::testing
