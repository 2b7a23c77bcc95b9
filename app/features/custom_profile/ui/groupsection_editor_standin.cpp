#include "app/features/custom_profile/ui/groupsection_editor_standin.h"
namespace ov {
tk::Future<tk::RouteResult> showEditProxyGroup(tk::BuildContext&, qint64, std::optional<ProxyGroup>) {
  tk::Completer<tk::RouteResult> done;
  done.complete(tk::RouteResult{});
  return done.future();
}
}  // namespace ov
