#pragma once

// The plain page the window shows until the screens exist: the core's state, the active
// profile, the last failure, and a subscription import waiting for the user's confirmation.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace ov {

struct FirstPageState {
  QString coreStatus = QStringLiteral("disconnected");
  QString profile;  // empty: no profile is current
  QString message;  // the last failure the user must see; empty when none
  std::optional<QUrl> pendingImport;
  bool operator==(const FirstPageState&) const = default;
};

using FirstPageModel = tk::ValueNotifier<FirstPageState>;

struct FirstPageActions {
  std::function<void()> confirmImport;
  std::function<void()> dismissImport;
};

tk::WidgetRef firstPage(std::shared_ptr<FirstPageModel> model, FirstPageActions actions);

}  // namespace ov
