#pragma once

// The editor of one custom proxy, shown in a nested form sheet over a working copy in
// `customProxyProvider`: its basic info, the rows of its type's fields, the options the user
// added, the quick edit through one share link, the problems found locally and by the core while
// typing, saving and deleting. Nothing is stored until the user saves.

#include <QtGlobal>

#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _EditCustomProxyView final : public tk::StatefulWidget {
 public:
  explicit _EditCustomProxyView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Opens the editor in its nested form sheet for the stored proxy with this id, or for a new
// proxy (named "", type "ss") when the id is -1 or names no stored proxy. Completes when the
// sheet closes.
tk::Future<tk::RouteResult> showEditCustomProxySheet(tk::BuildContext& context, qint64 proxyId);

}  // namespace ov
