#pragma once

// A stand-in page for view tests: a title in the bar over the empty state. Tests mount it as the
// page under a sheet or return it from a port whose real screen they do not exercise.

#include <QString>

#include "app/common/null_status_illustration.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/l10n/locale.h"
#include "app/tavik_ui/status/null_status.h"

namespace ov {

inline tk::WidgetRef pendingProfilePage(QString title) {
  auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::data));
  status->title = currentAppLocalizations().noData();
  auto scaffold = tk::make<Scaffold>(status);
  scaffold->title = std::move(title);
  return scaffold;
}

}  // namespace ov
