#pragma once

// Follows the machine's network: hands every change to the app frame and keeps the current
// Wi-Fi name in the app state while something needs it.

#include <functional>

#include "app/manager/manager_layer.h"
#include "app/orvane_api/records.h"

namespace ov {

class ConnectivityManager final : public ManagerWidget {
 public:
  using OnConnectivityChanged = std::function<void(const NetworkState&)>;
  ConnectivityManager(OnConnectivityChanged onConnectivityChanged, tk::WidgetRef child)
      : ManagerWidget(std::move(child)), onConnectivityChanged(std::move(onConnectivityChanged)) {}
  OnConnectivityChanged onConnectivityChanged;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ConnectivityManagerState final : public ManagerState {
 public:
  void initState() override;
  void dispose() override;
  void handleNetwork(const NetworkState& state);
  void updateSsid();

 private:
  static QCoro::Task<void> readAndPublish(std::function<QCoro::Task<std::optional<QString>>()> read,
                                          std::shared_ptr<quint64> counter, quint64 number, tavik::ViewGuard::Token alive,
                                          ProviderContainer* container);

  std::function<void()> _cancelNetwork;
  bool _wifi = false;
  std::shared_ptr<quint64> _updates = std::make_shared<quint64>(0);
};

}  // namespace ov
