#pragma once

// What the IP-quality sheet shows for the lookup of one address: the value it last produced,
// whether the lookup failed without one, and, when every source failed, each source's reason.

#include <QList>

#include <optional>

#include "app/models/ip_quality.h"
#include "app/providers/probes/ip_quality_lookup.h"
#include "app/providers/state/container.h"

namespace ov {

struct IpQualityDetail {
  std::optional<IpQuality> value;  // kept across a reload
  bool loading = false;
  // No value and not loading: the sheet shows the failure in place of the quality rows.
  bool failed = false;
  // The sources and why each failed, in the lookup's order; empty unless every source failed.
  QList<IpQualitySourceFailure> sources;
};

IpQualityDetail ipQualityDetailOf(const AsyncValue<IpQuality>& lookup);

}  // namespace ov
