#pragma once

// The plain page the window shows until the screens exist: the core's state, the active
// profile and the failure that kept the shell from starting.

#include <QString>

#include <memory>

#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace ov {

struct FirstPageState {
  QString coreStatus = QStringLiteral("disconnected");
  QString profile;  // empty: no profile is current
  QString message;  // the last failure the user must see; empty when none
  bool operator==(const FirstPageState&) const = default;
};

using FirstPageModel = tk::ValueNotifier<FirstPageState>;

tk::WidgetRef firstPage(std::shared_ptr<FirstPageModel> model);

}  // namespace ov
