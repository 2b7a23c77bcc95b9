#include "app/features/ip_quality/ip_quality_detail.h"

namespace ov {

IpQualityDetail ipQualityDetailOf(const AsyncValue<IpQuality>& lookup) {
  IpQualityDetail d;
  d.value = lookup.valueOrPrevious();
  d.loading = lookup.isLoading();
  d.failed = !d.value && !d.loading;
  if (d.failed && lookup.hasError()) {
    try {
      std::rethrow_exception(lookup.error());
    } catch (const IpQualityLookupException& e) {
      d.sources = e.failures();
    } catch (...) {
      // Another kind of failure names no sources.
    }
  }
  return d;
}

}  // namespace ov
