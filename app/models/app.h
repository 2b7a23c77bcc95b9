#pragma once

// The initial run-time state of the UI program: built once at start-up, its fields seed the
// run-time state providers when the state container is made. It is neither stored nor compared
// afterwards, so it carries no generated members. The package list (always empty), the core's
// providers and the system overlay style join it once their records exist.

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

#include "app/common/fixed.h"
#include "app/common/record.h"
#include "app/enum/enum.h"
#include "app/models/common/group.h"
#include "app/models/common/log.h"
#include "app/models/common/traffic.h"
#include "app/models/connection_log.h"

namespace ov {

// The platform's light or dark appearance.
enum class Brightness { light, dark };

template <>
struct EnumTraits<Brightness> {
  static constexpr std::string_view typeName = "Brightness";
  static constexpr std::array<EnumEntry<Brightness>, 2> entries{
      {{Brightness::light, "light", "light"}, {Brightness::dark, "dark", "dark"}}};
};

// Measured delays in milliseconds by test URL, then by proxy name; none for a test without a
// result yet.
using DelayMap = OrderedMap<QString, OrderedMap<QString, std::optional<qint64>>>;

struct AppState {
  static constexpr qint64 kLogCapacity = 5000;
  static constexpr qint64 kTrafficCapacity = 30;

  bool isInit = false;
  PageLabel pageLabel = PageLabel::dashboard;
  qint64 sortNum = 0;       // raised by each finished batch of delay tests
  QSizeF viewSize{0, 0};    // logical pixels
  double sideWidth = 0;
  DelayMap delayMap;
  QList<Group> groups;
  Brightness brightness = Brightness::light;
  std::optional<qint64> runTime;  // present while the proxy runs
  std::optional<QString> localIp;
  ConnectionLog requests;  // a new, empty log
  qint64 osVersion = 0;    // the operating system's major version
  FixedList<Log> logs{kLogCapacity};
  FixedList<Traffic> traffics{kTrafficCapacity};
  Traffic totalTraffic;
  TunAuthorizationState authorizedTunEnable = TunAuthorizationState::none;
  CoreStatus coreStatus = CoreStatus::connecting;

  // The one value the start-up makes: everything at its start value but the platform's
  // brightness and the system's major version.
  static AppState initial(Brightness brightness, qint64 osVersion);
};

}  // namespace ov
