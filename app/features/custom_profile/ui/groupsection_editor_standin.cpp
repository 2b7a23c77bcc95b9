// Stand-in for the group editor's opener until its body is merged; weak, so the real one wins.
#include "app/features/custom_profile/ui/edit_proxy_group_view.h"
namespace ov {
__attribute__((weak)) tk::Future<tk::RouteResult> showEditProxyGroup(tk::BuildContext&, qint64, std::optional<ProxyGroup>) {
  tk::Completer<tk::RouteResult> done;
  done.complete(tk::RouteResult{});
  return done.future();
}
}  // namespace ov
