#include "app/providers/actions/custom_proxies.h"

#include "app/database/copies/proxy_copies.h"
#include "app/providers/actions/profiles_environment.h"

namespace ov {

const ActionProvider<CustomProxiesAction> customProxiesActionProvider =
    actionProvider<CustomProxiesAction>("customProxiesActionProvider");

CustomProxies* CustomProxiesAction::copy() const {
  const auto environment = container().read(profilesEnvironmentProvider);
  return environment ? environment->customProxies : nullptr;
}

void CustomProxiesAction::put(CustomProxy proxy) {
  if (CustomProxies* c = copy()) c->put(std::move(proxy));
}

void CustomProxiesAction::deleteAll(const QList<qint64>& ids) {
  if (CustomProxies* c = copy()) c->delAll(ids);
}

void CustomProxiesAction::order(int from, int to) {
  if (CustomProxies* c = copy()) c->order(from, to);
}

void CustomProxiesAction::setAll(QList<CustomProxy> proxies) {
  if (CustomProxies* c = copy()) c->setAll(std::move(proxies));
}

}  // namespace ov
