#pragma once

// The local proxies' action: every change the screens make to the local (custom) proxies' table
// goes through it, to the table's in-memory copy that start-up keeps (ProfilesEnvironment).

#include <QList>

#include "app/models/custom_proxy.h"
#include "app/providers/actions/action.h"

namespace ov {

class CustomProxies;

class CustomProxiesAction final : public Action {
 public:
  using Action::Action;

  // Stores `proxy`, new or changed.
  void put(CustomProxy proxy);
  void deleteAll(const QList<qint64>& ids);
  // Moves the proxy at `from` to `to` in the stored order.
  void order(int from, int to);
  // Replaces the whole list.
  void setAll(QList<CustomProxy> proxies);

 private:
  // The start-up's copy; none in a container without one.
  CustomProxies* copy() const;
};

extern const ActionProvider<CustomProxiesAction> customProxiesActionProvider;

}  // namespace ov
