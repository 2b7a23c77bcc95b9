/*
 * ChangeNotifier hands its listeners to a CallbackList, while a merged listenable stores no
 * callbacks: it subscribes each listener to its parts and keeps the ids they returned.
 */
#include "toolkit/foundation/listenable.h"

namespace tk {

ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
  return _listeners.add(std::move(listener));
}

void ChangeNotifier::removeListener(ListenerId id) { _listeners.remove(id); }

void ChangeNotifier::notifyListeners() { _listeners.call(); }

namespace {

class MergedListenable final : public Listenable {
 public:
  explicit MergedListenable(std::vector<Listenable*> parts) : _parts(std::move(parts)) {}
  ListenerId addListener(std::function<void()> listener) override {
    std::vector<ListenerId> ids;
    for (auto* p : _parts)
      if (p) ids.push_back(p->addListener(listener));
    ListenerId id = ++_next;
    _subs.push_back({id, std::move(ids)});
    return id;
  }
  void removeListener(ListenerId id) override {
    for (auto it = _subs.begin(); it != _subs.end(); ++it) {
      if (it->first != id) continue;
      size_t k = 0;
      // Ids were stored for non-null parts only, so k advances only on those: with parts {a, null,
      // b}, b's id is at index 1.
      for (auto* p : _parts)
        if (p) p->removeListener(it->second[k++]);
      _subs.erase(it);
      return;
    }
  }

 private:
  // Not owned, and unchanged after construction, which keeps the stored ids in step with it.
  std::vector<Listenable*> _parts;
  std::vector<std::pair<ListenerId, std::vector<ListenerId>>> _subs;
  ListenerId _next = 0;
};

}  // namespace

std::shared_ptr<Listenable> Listenable::merge(std::vector<Listenable*> listenables) {
  return std::make_shared<MergedListenable>(std::move(listenables));
}

}  // namespace tk
