/*
 * Puts the "no data" illustration and text into a scaffold with the given title; the wording comes
 * from the current locale at the call, as no build context is passed.
 */
#include "app/common/ui/empty_page.h"

#include "app/common/null_status_illustration.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/l10n/locale.h"
#include "app/tavik_ui/status/null_status.h"

namespace ov {

tk::WidgetRef emptyPage(QString title) {
  auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::data));
  status->title = currentAppLocalizations().noData();
  auto scaffold = tk::make<Scaffold>(status);
  scaffold->title = std::move(title);
  return scaffold;
}

}  // namespace ov
