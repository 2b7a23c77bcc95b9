#pragma once

// The base of the manager layers: an invisible widget with exactly one child, shown unchanged,
// whose state connects one desktop concern to the app's state while it is mounted. Listeners a
// layer opens through `listen` close when it is disposed; `aliveToken` lets asynchronous work
// find out whether the layer is still mounted when it resumes.

#include <memory>
#include <utility>
#include <vector>

#include "app/manager/manager_ports.h"
#include "app/providers/global_state.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ManagerWidget : public tk::StatefulWidget {
 public:
  explicit ManagerWidget(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
};

class ManagerState : public tk::StateBase {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return static_cast<const ManagerWidget&>(widgetBase()).child; }
  void dispose() override {
    _guard.close();
    _subscriptions.clear();
  }

 protected:
  ProviderContainer& container() const { return globalState().container(); }
  ManagerPorts& ports() const { return *container().read(managerPortsProvider); }
  // False once the layer is disposed.
  tavik::ViewGuard::Token aliveToken() const { return _guard.token(); }
  static bool alive(const tavik::ViewGuard::Token& token) { return token.alive(); }

  template <class P, class F>
  void listen(const P& provider, F onChange, ListenOptions options = {}) {
    _subscriptions.push_back(container().listen(provider, std::move(onChange), options));
  }

 private:
  tavik::ViewGuard _guard{this};
  std::vector<ProviderSubscription> _subscriptions;
};

}  // namespace ov
