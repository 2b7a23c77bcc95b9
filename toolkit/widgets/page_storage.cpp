/*
 * Keeps values by key in a bucket that views reach through the nearest PageStorage above them. A
 * null key is ignored on write and reads back as an invalid variant.
 */
#include "toolkit/widgets/page_storage.h"

namespace tk {

void PageStorageBucket::write(const KeyRef& key, QVariant value) {
  // A later write under an equal key replaces the earlier value.
  if (key) _values[key] = std::move(value);
}

QVariant PageStorageBucket::read(const KeyRef& key) const {
  if (!key) return {};
  const auto it = _values.find(key);
  return it == _values.end() ? QVariant() : it->second;
}

PageStorageBucketRef PageStorage::maybeOf(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<PageStorage>();
  return w ? w->bucket : nullptr;
}

}  // namespace tk
