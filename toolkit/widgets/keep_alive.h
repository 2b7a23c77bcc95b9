#pragma once
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited.h"

#include <memory>
#include <set>

namespace tk {

// Marks a lazy list's item to stay built while it is out of view. Put it directly around the
// item (no render object between it and the list).
class KeepAlive final : public ParentDataWidget {
 public:
  KeepAlive(bool keepAlive, WidgetRef child, KeyRef key = nullptr) : ParentDataWidget(std::move(child), std::move(key)), keepAlive(keepAlive) {}
  bool keepAlive;
  void applyParentData(RenderObject& renderObject) const override;
};

// A request to keep the item alive; it lasts until `release()`.
class KeepAliveHandle final : public ChangeNotifier {
 public:
  void release() { notifyListeners(); }
};

// Sent up from inside an item by a part that wants the item kept alive.
class KeepAliveNotification final : public Notification {
 public:
  explicit KeepAliveNotification(std::shared_ptr<KeepAliveHandle> handle) : handle(std::move(handle)) {}
  std::shared_ptr<KeepAliveHandle> handle;
};

// Around a lazy list's item: keeps it alive while any part inside holds a request.
class AutomaticKeepAlive final : public StatefulWidget {
 public:
  explicit AutomaticKeepAlive(WidgetRef child, KeyRef key = nullptr) : StatefulWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

// What a state holds to take part: `update` asks (or stops asking) from the state's context,
// typically in build; `release` ends the request (call it on deactivate).
class KeepAliveClient final {
 public:
  ~KeepAliveClient() { release(); }
  void update(BuildContext& context, bool wantKeepAlive);
  void release();
  bool requesting() const { return _handle != nullptr; }

 private:
  std::shared_ptr<KeepAliveHandle> _handle;
};

}  // namespace tk
