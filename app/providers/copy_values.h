#pragma once

// Table copies as values of the state container. A followed copy value makes its own copy while
// it is listened, follows the copy's table and shows the copy's value; edits go through the copy.

#include <memory>
#include <optional>

#include "app/database/copies/copy_sources.h"
#include "app/providers/state/container.h"

namespace ov {

// A table copy's value in the container: absent while the copy has none.
template <class V>
class CopyValue : public ValueNotifier<std::optional<V>> {};

// Where the copies that container values make for themselves read and write. The start-up sets
// it; without it (a container whose values a test writes) those values only hold what is written.
struct CopyStorage {
  Database* database = nullptr;
  Profiles* profiles = nullptr;
  bool operator==(const CopyStorage&) const = default;
};
extern const Provider<std::optional<CopyStorage>> copyStorageProvider;

// A copy's value (absent while it has none), converted.
template <class V, class Copy, class F>
std::optional<V> copyValueOf(const Copy& copy, const F& convert) {
  return copy.status() == CopyStatus::data ? std::optional<V>(convert(copy.value())) : std::nullopt;
}

// A copy value backed, while it is listened and the storage is set, by a copy of its own that
// follows its table (copy_sources.h). Edits go through `copy()`: null without storage.
template <class Copy, class V>
class FollowedCopyValue : public CopyValue<V> {
 public:
  Copy* copy() const { return _copy.get(); }

 protected:
  template <class Make, class F>
  std::optional<V> follow(Ref& ref, Make make, F convert) {
    _source.reset();
    _copy.reset();
    const std::optional<CopyStorage> storage = ref.read(copyStorageProvider);
    if (!storage) return std::nullopt;
    _copy = make(*storage);
    _copy->listeners().listen([this, convert] {
      if (this->mounted()) this->setValue(copyValueOf<V>(*_copy, convert));
    });
    // Its first result arrives on a later turn of the loop, never inside this build.
    _source = followSource(*storage->database, *_copy);
    return std::nullopt;
  }
  template <class Make>
  std::optional<V> follow(Ref& ref, Make make) {
    return follow(ref, std::move(make), [](const V& value) { return value; });
  }

 private:
  std::unique_ptr<Copy> _copy;
  CopySource _source;  // after the copy: it ends first
};

}  // namespace ov
