#pragma once

// The quality of one IP address for every view: from the database cache while a record is
// younger than the maximum age, else looked up at the public services and stored. A member
// refreshes itself when its result expires, and a failed lookup is kept for the failure
// cool-down so that views coming and going do not ask the services again and again.

#include <QString>

#include <chrono>

#include "app/models/ip_quality.h"
#include "app/providers/state/container.h"

namespace ov {

extern const Provider<std::chrono::milliseconds> ipQualityMaxAgeProvider;           // keep-alive, 72 h
extern const Provider<std::chrono::milliseconds> ipQualityFailureCooldownProvider;  // keep-alive, 300 s

// Keyed by the address. A build after an invalidation (a refresh) skips the cache.
extern const Family<QString, FutureProvider<IpQuality>> ipQualityProvider;

// Looks the address up again, skipping the cache (the sheet's retry).
void refreshIpQuality(ProviderContainer& container, const QString& ip);

}  // namespace ov
