#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavik {

// Keeps the outgoing and the incoming child on screen together: each child gets an entry with
// a primary controller (its entrance) and a secondary one (its exit when a newer child arrives).
// The first child shows without animation; a child that can update the current one (same type
// and key) replaces it in place.
class PageTransitionSwitcher final : public tk::StatefulWidget {
 public:
  using TransitionBuilder = std::function<tk::WidgetRef(tk::WidgetRef child, tk::AnimationRef<double> primary,
                                                        tk::AnimationRef<double> secondary)>;
  using LayoutBuilder = std::function<tk::WidgetRef(std::vector<tk::WidgetRef> entries)>;
  // Builders are compared by identity: hand the same shared builder to keep the transitions.
  PageTransitionSwitcher(tk::WidgetRef child, tk::Duration duration, std::shared_ptr<const TransitionBuilder> transitionBuilder,
                         std::shared_ptr<const LayoutBuilder> layoutBuilder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), child(std::move(child)), duration(duration),
        transitionBuilder(std::move(transitionBuilder)), layoutBuilder(std::move(layoutBuilder)) {}
  tk::WidgetRef child;
  tk::Duration duration;
  std::shared_ptr<const TransitionBuilder> transitionBuilder;
  std::shared_ptr<const LayoutBuilder> layoutBuilder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

struct _ChildEntry {
  tk::AnimationControllerRef primary, secondary;
  tk::WidgetRef transition;  // keyed
  tk::WidgetRef shownChild;
  tk::KeyRef key;
  // "PageTransitionSwitcherEntry#<hash>(<child>)".
  QString toString() const;
};

class _PageTransitionSwitcherState final : public tk::State<PageTransitionSwitcher> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const std::vector<std::shared_ptr<_ChildEntry>>& entries() const { return _entries; }
  int childCount() const { return _childCount; }

 private:
  void addEntryForNewChild(bool animate);
  std::shared_ptr<_ChildEntry> newEntry(tk::WidgetRef child, tk::AnimationControllerRef primary,
                                        tk::AnimationControllerRef secondary);
  void updateTransitionForEntry(_ChildEntry& entry);
  void retire(const _ChildEntry* entry);

  std::vector<std::shared_ptr<_ChildEntry>> _entries;
  // Entries removed from inside their own controllers' callbacks, released at the next build.
  std::vector<std::shared_ptr<_ChildEntry>> _retired;
  std::shared_ptr<_ChildEntry> _current;
  int _childCount = 0;
};

// The fade-through look of one entry: entering, invisible for the first 30 %, then fading in and
// zooming from 0.92 to 1 (legacy decelerate); leaving, fading out within the first 30 %
// (legacy accelerate); settled, fully shown.
tk::WidgetRef FadeThroughTransition(tk::AnimationRef<double> animation, tk::AnimationRef<double> secondaryAnimation,
                                    tk::WidgetRef child);

// The opacity and scale of a fade-through entrance at progress t, and the opacity of its exit.
struct FadeThroughCurves {
  static double fadeIn(double t);
  static double scaleIn(double t);
  static double fadeOut(double t);
};

// Swaps its child with a fade-through over 300 ms (none while animations are off).
class FadeThroughBox final : public tk::StatelessWidget {
 public:
  explicit FadeThroughBox(tk::WidgetRef child, tk::Alignment alignment = tk::Alignment::centerLeft(), tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)), alignment(alignment) {}
  tk::WidgetRef child;
  tk::Alignment alignment;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A plain cross-fade over 300 ms (none while animations are off), ease-out in and ease-in out;
// each child sits in an ActivityPresence of its fade so a large indicator shrinks away with it.
class FadeBox final : public tk::StatelessWidget {
 public:
  FadeBox(tk::WidgetRef child, tk::Alignment alignment = tk::Alignment::center(), tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)), alignment(alignment) {}
  tk::WidgetRef child;
  tk::Alignment alignment;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A cross-fade with a springy scale from 40 % over a fixed 300 ms (kept while animations are off).
class FadeScaleBox final : public tk::StatelessWidget {
 public:
  FadeScaleBox(tk::WidgetRef child, tk::Alignment alignment = tk::Alignment::centerRight(), tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)), alignment(alignment) {}
  tk::WidgetRef child;
  tk::Alignment alignment;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // Opacity held within 0..1 while the scale follows the back curves' overshoot.
  static double opacityAt(double v);
  static double scaleAt(double v);
};

// A one-way entrance: fully opaque after the first quarter while sliding `distance` into place
// (emphasized decelerate) in painting and hits, not layout. Vertical slides rise from below;
// horizontal ones come from the end side.
class FadeSlideEnterTransition final : public tk::StatelessWidget {
 public:
  FadeSlideEnterTransition(tk::AnimationRef<double> animation, double distance, tk::Axis axis, tk::WidgetRef child,
                           tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), animation(std::move(animation)), distance(distance), axis(axis), child(std::move(child)) {}
  tk::AnimationRef<double> animation;
  double distance;
  tk::Axis axis;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static double opacityAt(double t);
  // Remaining slide as a fraction of the distance.
  static double slideAt(double t);
};

}  // namespace tavik
