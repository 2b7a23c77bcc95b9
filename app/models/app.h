#pragma once

// The initial run-time state of the UI program: built once at start-up, its fields seed the
// run-time state providers when the state container is made. It is neither stored nor compared
// afterwards, so it carries no generated members.

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

#include "app/common/fixed.h"
#include "app/common/record.h"
#include "app/enum/authorization.h"
#include "app/enum/core_event.h"
#include "app/enum/navigation.h"
#include "app/models/external_provider.h"
#include "app/models/common/group.h"
#include "app/models/common/log.h"
#include "app/models/common/traffic.h"
#include "app/models/common_records.h"
#include "app/models/connection_log.h"
#include "app/models/system_ui_overlay_style.h"

namespace ov {

struct AppState {
  static constexpr qint64 kLogCapacity = 5000;
  static constexpr qint64 kTrafficCapacity = 30;

  bool isInit = false;
  PageLabel pageLabel = PageLabel::dashboard;
  QList<Package> packages;  // always empty: the desktop has no package list
  qint64 sortNum = 0;       // raised by each finished batch of delay tests
  QSizeF viewSize{0, 0};    // logical pixels
  double sideWidth = 0;
  DelayMap delayMap;
  QList<Group> groups;
  Brightness brightness = Brightness::light;
  std::optional<qint64> runTime;  // present while the proxy runs
  QList<ExternalProvider> providers;  // read from the core later
  std::optional<QString> localIp;
  ConnectionLog requests;  // a new, empty log
  qint64 osVersion = 0;    // the operating system's major version
  FixedList<Log> logs{kLogCapacity};
  FixedList<Traffic> traffics{kTrafficCapacity};
  Traffic totalTraffic;
  TunAuthorizationState authorizedTunEnable = TunAuthorizationState::none;
  SystemUiOverlayStyle systemUiOverlayStyle;  // nothing set
  CoreStatus coreStatus = CoreStatus::connecting;

  // The one value the start-up makes: everything at its start value but the platform's
  // brightness and the system's major version.
  static AppState initial(Brightness brightness, qint64 osVersion);
};

}  // namespace ov
