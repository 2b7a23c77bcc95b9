/*
 * Builds one default value on first use and shares it by reference; both checks ignore the name
 * given.
 */
#include "app/models/capabilities.h"

namespace ov {

const CoreCapabilities& CoreCapabilities::supportAll() {
  static const CoreCapabilities value{};
  return value;
}

bool CoreCapabilities::supportsProxyType(const QString&) const { return true; }

bool CoreCapabilities::supportsTunCongestionController(const QString&) const { return true; }

}  // namespace ov
