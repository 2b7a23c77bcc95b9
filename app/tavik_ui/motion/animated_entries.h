#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/motion/item_position.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/key.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavik {

// The list to show while entries leave: `next` in order, each survivor preceded by the removed
// entries of `previous` that stood just before it; removed entries after the last survivor
// stay at the end.
template <class T, class K, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
std::vector<T> keepLeaving(const std::vector<T>& previous, const std::vector<T>& next,
                           const std::function<K(const T&)>& keyOf) {
  std::unordered_set<K, Hash, Eq> nextKeys;
  for (const T& e : next) nextKeys.insert(keyOf(e));
  std::unordered_map<K, std::vector<T>, Hash, Eq> runs;
  std::vector<T> run;
  for (const T& e : previous) {
    const K k = keyOf(e);
    if (!nextKeys.contains(k)) {
      run.push_back(e);
    } else if (!run.empty()) {
      runs[k] = std::move(run);
      run.clear();
    }
  }
  std::vector<T> out;
  out.reserve(next.size() + run.size());
  for (const T& e : next) {
    if (auto it = runs.find(keyOf(e)); it != runs.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    out.push_back(e);
  }
  out.insert(out.end(), run.begin(), run.end());
  return out;
}

// Bookkeeping of a keyed list whose entries grow in, shrink out, and turn around when they come
// back while leaving: one controller per moving key (0 gone, 1 shown), the leaving keys and the
// group position last given to each key. Owned by the list's state, which is the ticker
// provider; a key's exit ends with `onLeft(key)` in a microtask.
template <class K, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class EntryTransitions {
 public:
  EntryTransitions(std::function<void(const K&)> onLeft, tk::TickerProvider& vsync)
      : _vsync(vsync), _onLeft(std::move(onLeft)) {}
  EntryTransitions(const EntryTransitions&) = delete;
  EntryTransitions& operator=(const EntryTransitions&) = delete;
  ~EntryTransitions() { dispose(); }

  template <class T>
  std::vector<T> sync(const std::vector<T>& previous, const std::vector<T>& next,
                      const std::function<K(const T&)>& keyOf, tk::Duration duration) {
    std::unordered_set<K, Hash, Eq> nextKeys, staying;
    for (const T& e : next) nextKeys.insert(keyOf(e));
    std::vector<K> leavers;  // in the order shown, so their exits end in that order
    for (const T& e : previous) {
      const K k = keyOf(e);
      if (_leaving.contains(k)) continue;
      staying.insert(k);
      if (!nextKeys.contains(k)) leavers.push_back(k);
    }
    for (const K& k : leavers) leave(k, duration);
    for (const T& e : next) {
      const K k = keyOf(e);
      if (staying.contains(k)) continue;
      _leaving.erase(k);
      auto it = _controllers.find(k);
      tk::AnimationControllerRef c = it != _controllers.end() ? it->second : create(k, 0.0);
      c->duration = duration;
      c->forward();
    }
    return keepLeaving<T, K, Hash, Eq>(previous, next, keyOf);
  }

  // Starts the exit of one key; a key already leaving keeps its running exit.
  void leave(const K& key, tk::Duration duration) {
    if (_leaving.contains(key)) return;
    _leaving.insert(key);
    auto it = _controllers.find(key);
    tk::AnimationControllerRef c = it != _controllers.end() ? it->second : create(key, 1.0);
    c->duration = duration;
    c->reverse();
  }

  bool isLeaving(const K& key) const { return _leaving.contains(key); }
  // The key's controller; none for a key that has not moved (such an entry is simply shown).
  tk::AnimationControllerRef animationOf(const K& key) const {
    auto it = _controllers.find(key);
    return it == _controllers.end() ? nullptr : it->second;
  }
  ItemPosition positionOf(const K& key) const {
    auto it = _positions.find(key);
    return it == _positions.end() ? ItemPosition::middle : it->second;
  }
  // Positions for the keys that are not leaving, in order; `trailing` items follow them in the
  // same group. Leaving keys keep the position they had, so a closing row keeps its shape.
  void place(const std::vector<K>& keys, int trailing = 0) {
    std::vector<K> staying;
    for (const K& k : keys)
      if (!_leaving.contains(k)) staying.push_back(k);
    const int total = int(staying.size()) + trailing;
    for (int i = 0; i < int(staying.size()); ++i) {
      ItemPosition p = ItemPosition::middle;
      if (total == 1) p = ItemPosition::startAndEnd;
      else if (i == total - 1) p = ItemPosition::end;
      else if (i == 0) p = ItemPosition::start;
      _positions[staying[size_t(i)]] = p;
    }
  }
  void dispose() {
    for (auto& [k, c] : _controllers) c->stop();
    _controllers.clear();
    _leaving.clear();
    _guard.close();
  }

 private:
  tk::AnimationControllerRef create(const K& key, double value) {
    auto c = std::make_shared<tk::AnimationController>(_vsync, tk::Duration(0), std::nullopt, value);
    const ViewGuard::Token alive = _guard.token();
    std::weak_ptr<tk::AnimationController> weak = c;
    c->addStatusListener([this, key, alive, weak](tk::AnimationStatus s) {
      if (s != tk::AnimationStatus::dismissed || !alive) return;
      if (_leaving.erase(key) == 0) return;  // turned around before reaching 0
      tk::AnimationControllerRef held = weak.lock();
      _controllers.erase(key);
      tk::Scheduler::instance().scheduleMicrotask([this, key, alive, held]() mutable {
        if (held) held->stop();
        held.reset();
        if (!alive) return;
        _positions.erase(key);
        _onLeft(key);
      });
    });
    _controllers[key] = c;
    return c;
  }

  tk::TickerProvider& _vsync;
  std::function<void(const K&)> _onLeft;
  std::unordered_map<K, tk::AnimationControllerRef, Hash, Eq> _controllers;
  std::unordered_set<K, Hash, Eq> _leaving;
  std::unordered_map<K, ItemPosition, Hash, Eq> _positions;
  ViewGuard _guard;
};

// One entry of an animated list: as high as its child times ease-in-out-cubic(t), anchored at
// its top, the rest clipped; the child fades in over the second half (t 0.5 to 1). A leaving
// entry takes no pointer input. Without an animation it is simply shown.
class EntryTransition final : public tk::StatelessWidget {
 public:
  EntryTransition(tk::AnimationRef<double> animation, bool leaving, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), animation(std::move(animation)), leaving(leaving), child(std::move(child)) {}
  tk::AnimationRef<double> animation;
  bool leaving;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static double sizeFactorAt(double t);
  static double opacityAt(double t);
};

// A column of keyed entries (each widget's own key identifies it) whose additions grow in and
// whose removals close up in place over 300 ms. When `grouped`, each entry is told its group
// position through an ItemPositionProvider.
class AnimatedEntries final : public tk::StatefulWidget {
 public:
  AnimatedEntries(std::vector<tk::WidgetRef> entries, bool grouped = false, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), entries(std::move(entries)), grouped(grouped) {}
  std::vector<tk::WidgetRef> entries;
  bool grouped;
  std::unique_ptr<tk::StateBase> createState() const override;
};

using KeyTransitions = EntryTransitions<tk::KeyRef, tk::KeyRefHash, tk::KeyRefEqual>;

class _AnimatedEntriesState final : public tk::State<AnimatedEntries> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // What is shown, leaving entries included.
  const std::vector<tk::WidgetRef>& shown() const { return _entries; }
  KeyTransitions& transitions();

 private:
  void handleLeft(const tk::KeyRef& key);
  std::unique_ptr<KeyTransitions> _transitions;
  std::vector<tk::WidgetRef> _entries;
};

}  // namespace tavik
