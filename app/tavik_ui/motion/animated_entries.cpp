/*
 * Shows a keyed column whose list can hold more than the widget's: _entries has the current
 * entries plus those still shrinking away. An update passes that list through
 * KeyTransitions::sync, which starts the controllers, and build wraps each entry in an
 * EntryTransition driven by its key's controller. When an exit ends, handleLeft drops the entry
 * and rebuilds.
 */
#include "app/tavik_ui/motion/animated_entries.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

#include <algorithm>

namespace tavik {

namespace {
constexpr tk::Duration kEntryDuration = std::chrono::milliseconds(300);
const tk::Interval kFadeInterval(0.5, 1.0);
}  // namespace

double EntryTransition::sizeFactorAt(double t) { return std::max(0.0, tk::Curves::easeInOutCubic->transform(std::clamp(t, 0.0, 1.0))); }
// On the way out t runs from 1 to 0, so the content has faded by t = 0.5 and the rest of the exit
// only closes the gap.
double EntryTransition::opacityAt(double t) { return kFadeInterval.transform(std::clamp(t, 0.0, 1.0)); }

tk::WidgetRef EntryTransition::build(tk::BuildContext&) const {
  tk::WidgetRef content;
  if (!animation) {
    content = child;
  } else {
    content = tk::make<tk::AnimatedBuilder>(
        animation,
        [a = animation](tk::BuildContext&, const tk::WidgetRef& c) -> tk::WidgetRef {
          const double t = a->value();
          return tk::ClipRect(tk::make<tk::Align>(tk::Alignment{0, -1}, tk::make<tk::Opacity>(opacityAt(t), c),
                                                  std::nullopt, sizeFactorAt(t)));
        },
        child);
  }
  return tk::make<tk::IgnorePointer>(leaving, content);
}

std::unique_ptr<tk::StateBase> AnimatedEntries::createState() const { return std::make_unique<_AnimatedEntriesState>(); }

// The first entries get no controller, so they appear at full height at once.
void _AnimatedEntriesState::initState() { _entries = widget().entries; }

KeyTransitions& _AnimatedEntriesState::transitions() {
  if (!_transitions)
    _transitions = std::make_unique<KeyTransitions>([this](const tk::KeyRef& k) { handleLeft(k); }, *this);
  return *_transitions;
}

void _AnimatedEntriesState::didUpdateWidget(const tk::Widget&) {
  const std::function<tk::KeyRef(const tk::WidgetRef&)> keyOf = [](const tk::WidgetRef& w) { return w->key; };
  // The previous list is the shown one, leaving entries included. With B leaving in A, B, C, an
  // update to A, C, D yields A, B, C, D.
  _entries = transitions().sync(_entries, widget().entries, keyOf,
                                BuildContextExtension::motionDuration(context(), kEntryDuration));
}

// Called from a microtask after the exit, so the widget may have received the key again in
// between.
void _AnimatedEntriesState::handleLeft(const tk::KeyRef& key) {
  if (!mounted()) return;
  for (const auto& w : widget().entries)
    if (tk::keysEqual(w->key, key)) return;  // it came back
  setState([&] {
    std::erase_if(_entries, [&](const tk::WidgetRef& w) { return tk::keysEqual(w->key, key); });
  });
}

void _AnimatedEntriesState::dispose() {
  // Stops the controllers while this state, their ticker provider, still exists.
  if (_transitions) _transitions->dispose();
}

tk::WidgetRef _AnimatedEntriesState::build(tk::BuildContext&) {
  KeyTransitions& t = transitions();
  if (widget().grouped) {
    std::vector<tk::KeyRef> keys;
    keys.reserve(_entries.size());
    for (const auto& w : _entries) keys.push_back(w->key);
    // Must precede the positionOf calls below. When B starts leaving A, B, C, A stays start, C
    // stays end and B keeps middle.
    t.place(keys);
  }
  std::vector<tk::WidgetRef> children;
  children.reserve(_entries.size());
  for (const auto& w : _entries) {
    tk::WidgetRef c = widget().grouped ? tk::make<ItemPositionProvider>(t.positionOf(w->key), w) : w;
    children.push_back(tk::make<EntryTransition>(t.animationOf(w->key), t.isLeaving(w->key), c, w->key));
  }
  auto column = tk::make<tk::Column>(std::move(children));
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

}  // namespace tavik
