#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"

#include "app/common/ui/state_scope.h"
#include "app/features/form/ui/nested_form_sheet.h"
#include "app/providers/custom_profile_state.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class EditCustomProxyStubState final : public tk::State<_EditCustomProxyView> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::SizedBox>(0.0, 0.0); }
};

CustomProxy editedProxyOf(ProviderContainer& container, qint64 proxyId) {
  for (const CustomProxy& p : container.read(customProxiesProvider).value_or(QList<CustomProxy>()))
    if (p.id == proxyId) return p;
  CustomProxy fresh;
  fresh.id = -1;
  fresh.definition = Json{{"name", ""}, {"type", "ss"}};
  return fresh;
}

}  // namespace

std::unique_ptr<tk::StateBase> _EditCustomProxyView::createState() const {
  return std::make_unique<EditCustomProxyStubState>();
}

tk::Future<tk::RouteResult> showEditCustomProxySheet(tk::BuildContext& context, qint64 proxyId) {
  const CustomProxy proxy = editedProxyOf(StateScope::containerOf(context), proxyId);
  return showNestedFormSheet<CustomProxy>(
      context, [](ProviderContainer& c) { return c.read(customProxyProvider); },
      [](tk::BuildContext&) -> tk::WidgetRef { return tk::make<_EditCustomProxyView>(); },
      {customProxyProvider.overrideWithValue(proxy)});
}

}  // namespace ov
