#pragma once

#include <QString>
#include <optional>

#include "app/common/record.h"

namespace ov {

// What the running core supports. The app holds one constant value for the whole run, which
// supports everything: no core reports its capabilities yet, so the fields stay empty and both
// checks answer true. Sets compare as sets and hash independently of their order.
struct CoreCapabilities {
  bool reported = false;  // whether a core has filled the fields below
  QString coreName;
  QString coreVersion;
  OrderedSet<QString> proxyTypes;
  OrderedSet<QString> tunCongestionControllers;
  OrderedSet<QString> ruleTypes;
  std::optional<OrderedSet<QString>> transports;
  std::optional<OrderedSet<QString>> features;

  OV_RECORD(CoreCapabilities, field("reported", &CoreCapabilities::reported, kNoJson),
            field("coreName", &CoreCapabilities::coreName, kNoJson),
            field("coreVersion", &CoreCapabilities::coreVersion, kNoJson),
            field("proxyTypes", &CoreCapabilities::proxyTypes, kNoJson),
            field("tunCongestionControllers", &CoreCapabilities::tunCongestionControllers, kNoJson),
            field("ruleTypes", &CoreCapabilities::ruleTypes, kNoJson),
            field("transports", &CoreCapabilities::transports, kNoJson),
            field("features", &CoreCapabilities::features, kNoJson))

  // The value the app uses for every core.
  static const CoreCapabilities& supportAll();

  bool supportsProxyType(const QString& type) const;
  bool supportsTunCongestionController(const QString& name) const;
};

}  // namespace ov
