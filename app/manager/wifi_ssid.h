#pragma once

// The name of the current Wi-Fi network, as the connectivity manager reads it. On Linux the
// native library asks NetworkManager (nmcli); without it there is no name.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace ov {

class WifiSsidManager final {
 public:
  using Read = std::function<QCoro::Task<std::optional<QString>>()>;
  explicit WifiSsidManager(Read read) : _read(std::move(read)) {}

  // Through the native library's currentWifiSsid.
  static WifiSsidManager& instance();

  // The network's name; none when there is no Wi-Fi connection or it cannot be read (then a
  // line "Unable to read the Wi-Fi SSID: " and the error is logged).
  QCoro::Task<std::optional<QString>> getSsid();

 private:
  Read _read;
};

}  // namespace ov
