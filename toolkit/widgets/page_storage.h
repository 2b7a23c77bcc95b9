#pragma once
// Values that outlive the views that own them: a scrollable stores its offset here when it goes
// and takes it back when a view under the same storage key is built again (a page switch, a tab
// built anew).

#include "toolkit/foundation/key.h"
#include "toolkit/widgets/inherited.h"

#include <QVariant>

#include <memory>
#include <unordered_map>

namespace tk {

// Values by storage key, compared by key value.
class PageStorageBucket final {
 public:
  void write(const KeyRef& key, QVariant value);
  // An invalid variant when nothing is stored under the key.
  QVariant read(const KeyRef& key) const;
  size_t size() const { return _values.size(); }

 private:
  std::unordered_map<KeyRef, QVariant, KeyRefHash, KeyRefEqual> _values;
};

using PageStorageBucketRef = std::shared_ptr<PageStorageBucket>;

// Gives the views below it a bucket; the bucket lives as long as its holder keeps it.
class PageStorage final : public InheritedWidget {
 public:
  PageStorage(PageStorageBucketRef bucket, WidgetRef child, KeyRef key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), bucket(std::move(bucket)) {}
  PageStorageBucketRef bucket;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const PageStorage&>(old).bucket != bucket;
  }
  // The bucket of the nearest storage above, or null (nothing is kept).
  static PageStorageBucketRef maybeOf(BuildContext& context);
};

}  // namespace tk
