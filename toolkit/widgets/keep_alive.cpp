/*
 * Keeps a lazy list's item built while something inside it asks for that. KeepAliveClient sends a
 * handle up in a notification, the AutomaticKeepAliveState around the item stores it and rebuilds,
 * and KeepAlive copies the resulting flag into the item's parent data. Releasing the handle
 * notifies the state's listener, which forgets it and rebuilds once none is left.
 */
#include "toolkit/widgets/keep_alive.h"

#include "toolkit/rendering/sliver.h"
#include "toolkit/scheduler/scheduler.h"

#include <map>

namespace tk {

void KeepAlive::applyParentData(RenderObject& ro) const {
  auto* pd = dynamic_cast<SliverMultiBoxAdaptorParentData*>(ro.parentData());
  if (!pd || pd->keepAlive == keepAlive) return;
  pd->keepAlive = keepAlive;
  // A kept item no longer wanted is dropped at the list's next layout.
  if (!keepAlive && pd->keptAlive && ro.parent()) ro.parent()->markNeedsLayout();
}

namespace {

class AutomaticKeepAliveState final : public State<AutomaticKeepAlive> {
 public:
  void dispose() override {
    // Clients may hold their handles longer than this state lives, and the listeners capture
    // `this`.
    for (auto& [h, id] : _handles) h->removeListener(id);
    _handles.clear();
  }
  WidgetRef build(BuildContext&) override {
    auto keep = make<KeepAlive>(!_handles.empty(), widget().child);
    return make<NotificationListener<KeepAliveNotification>>(
        [this](KeepAliveNotification& n) {
          add(n.handle);
          return true;
        },
        keep);
  }

 private:
  void add(const std::shared_ptr<KeepAliveHandle>& h) {
    if (_handles.count(h)) return;
    const bool was = !_handles.empty();
    // A strong capture would let the handle keep itself alive through its own listener.
    std::weak_ptr<KeepAliveHandle> weak = h;
    _handles[h] = h->addListener([this, weak] {
      auto strong = weak.lock();
      if (!strong) return;
      auto it = _handles.find(strong);
      if (it == _handles.end()) return;
      strong->removeListener(it->second);
      _handles.erase(it);
      if (_handles.empty() && mounted()) setState();
    });
    // Asked during a build below: this state rebuilds once that build is over.
    if (!was) Scheduler::instance().addPostFrameCallback([this, alive = std::weak_ptr<bool>(_alive)](Duration) {
      // The state may be destroyed by then, so `alive` is tested before mounted() touches `this`.
      if (!alive.expired() && mounted()) setState();
    });
  }
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::map<std::shared_ptr<KeepAliveHandle>, ListenerId> _handles;
};

}  // namespace

std::unique_ptr<StateBase> AutomaticKeepAlive::createState() const { return std::make_unique<AutomaticKeepAliveState>(); }

void KeepAliveClient::update(BuildContext& context, bool wantKeepAlive) {
  if (!wantKeepAlive) {
    release();
    return;
  }
  if (_handle) return;
  _handle = std::make_shared<KeepAliveHandle>();
  KeepAliveNotification n(_handle);
  n.dispatch(&context);
}

void KeepAliveClient::release() {
  if (!_handle) return;
  // Emptying _handle first makes requesting() false while the listeners run, and `h` keeps the
  // handle alive until they finish.
  auto h = std::move(_handle);
  h->release();
}

}  // namespace tk
