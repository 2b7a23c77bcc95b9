/*
 * Swaps one child for another with fades, zooms and slides, and gives new content a one-way
 * entrance. The switcher state turns a child that cannot update the current one into an entry with
 * two controllers, and its build hands the cached transitions of the live entries to a layout
 * builder. When a controller reports that an entry is finished, the entry leaves the list and a
 * rebuild is requested. The fade-through box plugs its own builders into that switcher, while the
 * two cross-fade boxes share one helper around the toolkit's AnimatedSwitcher.
 */
#include "app/tavik_ui/motion/fade_through.h"

#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/transitions.h"

#include <QTextStream>
#include <algorithm>

namespace tavik {

namespace {
constexpr tk::Duration kFadeDuration = std::chrono::milliseconds(300);

// Progress t mapped to 0 before `begin`, the curve over begin..1.
double afterStart(double t, double begin, const tk::CurveRef& curve) {
  // The early return keeps the quotient from going negative, and the min below stops a t above 1
  // from leaving the curve's range. With begin 0.3, t = 0.65 gives 0.35 / 0.7 = 0.5 as the curve's
  // input.
  if (t <= begin) return 0;
  return curve->transform(std::min(1.0, (t - begin) / (1 - begin)));
}
}  // namespace

double FadeThroughCurves::fadeIn(double t) { return afterStart(t, 0.3, tk::Easing::legacyDecelerate); }
double FadeThroughCurves::scaleIn(double t) { return 0.92 + 0.08 * afterStart(t, 0.3, tk::Easing::legacyDecelerate); }
// The exit is squeezed into the first 0.3 of t, where the entrance is still at 0, so two children
// running in step are not visible together. At t = 0.15 the curve gets 0.5.
double FadeThroughCurves::fadeOut(double t) {
  if (t >= 0.3) return 0;
  return 1 - tk::Easing::legacyAccelerate->transform(std::max(0.0, t) / 0.3);
}

QString _ChildEntry::toString() const {
  // typeid of a named operand: on a call's result clang warns that the call runs.
  const auto typeOf = [](const auto& v) -> const std::type_info& { return typeid(v); };
  QString childText = shownChild ? QString::fromLatin1(typeOf(*shownChild).name()) : QStringLiteral("null");
  // Only the low 20 bits of the address are kept, which is what fits five hex digits.
  return QStringLiteral("PageTransitionSwitcherEntry#%1(%2)")
      .arg(quintptr(this) & 0xfffff, 5, 16, QLatin1Char('0'))
      .arg(childText);
}

std::unique_ptr<tk::StateBase> PageTransitionSwitcher::createState() const {
  return std::make_unique<_PageTransitionSwitcherState>();
}

void _PageTransitionSwitcherState::initState() { addEntryForNewChild(false); }

void _PageTransitionSwitcherState::didUpdateWidget(const tk::Widget& oldWidget) {
  const auto& old = static_cast<const PageTransitionSwitcher&>(oldWidget);
  // Leaving entries are refreshed too, since their cached transitions came from the old builder.
  if (old.transitionBuilder != widget().transitionBuilder)
    for (auto& e : _entries) updateTransitionForEntry(*e);
  const tk::WidgetRef& next = widget().child;
  // Updating in place keeps the entry's key and both controllers, so a running entrance goes on
  // and only the wrapped child changes.
  if (_current && _current->shownChild && next && tk::Widget::canUpdate(*_current->shownChild, *next)) {
    _current->shownChild = next;
    updateTransitionForEntry(*_current);
    return;
  }
  // The count must grow before the entry is made, because newEntry uses it as the key of a child
  // without one: the initial child gets 0, the next new entry 1.
  ++_childCount;
  addEntryForNewChild(true);
}

void _PageTransitionSwitcherState::addEntryForNewChild(bool animate) {
  if (_current) {
    // The outgoing entry stays in _entries and plays its exit there. _current is emptied first, so
    // retiring the old entry cannot clear the pointer to the new one.
    auto leaving = std::move(_current);
    leaving->secondary->forward();
  }
  auto primary = std::make_shared<tk::AnimationController>(*this, widget().duration);
  auto secondary = std::make_shared<tk::AnimationController>(*this, widget().duration);
  if (animate)
    primary->forward();
  else
    primary->setValue(1.0);
  auto entry = newEntry(widget().child, primary, secondary);
  _current = entry;
  // Appending keeps the entries in order of arrival, so a Stack paints the newest on top.
  _entries.push_back(std::move(entry));
}

std::shared_ptr<_ChildEntry> _PageTransitionSwitcherState::newEntry(tk::WidgetRef child, tk::AnimationControllerRef primary,
                                                                   tk::AnimationControllerRef secondary) {
  auto entry = std::make_shared<_ChildEntry>();
  entry->primary = std::move(primary);
  entry->secondary = std::move(secondary);
  entry->shownChild = std::move(child);
  entry->key = entry->shownChild && entry->shownChild->key ? entry->shownChild->key : tk::valueKey(_childCount);
  updateTransitionForEntry(*entry);
  // The listeners hold a raw pointer because the entry owns the controllers that hold them: a
  // shared pointer would form a cycle and keep the entry alive. retire() only compares the address
  // and never dereferences it.
  const _ChildEntry* raw = entry.get();
  entry->secondary->addStatusListener([this, raw](tk::AnimationStatus s) {
    if (s == tk::AnimationStatus::completed) retire(raw);
  });
  entry->primary->addStatusListener([this, raw](tk::AnimationStatus s) {
    if (s == tk::AnimationStatus::dismissed) retire(raw);
  });
  return entry;
}

void _PageTransitionSwitcherState::updateTransitionForEntry(_ChildEntry& entry) {
  tk::WidgetRef t = (*widget().transitionBuilder)(entry.shownChild, entry.primary, entry.secondary);
  // The key sits on the outermost widget, so a subtree can be matched to its entry when earlier
  // ones drop out of the list.
  entry.transition = tk::make<tk::KeyedSubtree>(std::move(t), entry.key);
}

void _PageTransitionSwitcherState::retire(const _ChildEntry* entry) {
  auto it = std::find_if(_entries.begin(), _entries.end(), [entry](const auto& e) { return e.get() == entry; });
  // An entry can be reported by either controller, so a repeated call finds nothing and changes
  // nothing.
  if (it == _entries.end()) return;
  // Released later: this runs inside one of the entry's own controllers.
  _retired.push_back(*it);
  _entries.erase(it);
  if (_current.get() == entry) _current.reset();
  setState();
}

void _PageTransitionSwitcherState::dispose() {
  // The controllers stop before the entries go, as their listeners capture this state.
  for (auto& e : _entries) {
    e->primary->stop();
    e->secondary->stop();
  }
  _current.reset();
  _entries.clear();
  _retired.clear();
}

tk::WidgetRef _PageTransitionSwitcherState::build(tk::BuildContext&) {
  _retired.clear();
  std::vector<tk::WidgetRef> transitions;
  transitions.reserve(_entries.size());
  for (const auto& e : _entries) transitions.push_back(e->transition);
  return (*widget().layoutBuilder)(std::move(transitions));
}

namespace {

// Shows the entrance while its animation heads to 1 or rests at 0, the exit (driven by
// 1 - value) while it heads to 0 or rests at 1.
tk::WidgetRef zoomedFadeInFadeOut(tk::AnimationRef<double> animation, tk::WidgetRef child) {
  return tk::make<tk::AnimatedBuilder>(
      animation,
      [animation](tk::BuildContext&, const tk::WidgetRef& c) -> tk::WidgetRef {
        const double v = animation->value();
        const auto s = animation->status();
        if (s == tk::AnimationStatus::forward || s == tk::AnimationStatus::dismissed) {
          const double scale = FadeThroughCurves::scaleIn(v);
          return tk::make<tk::Opacity>(FadeThroughCurves::fadeIn(v),
                                       tk::make<tk::Transform>(QTransform::fromScale(scale, scale), c));
        }
        // A rest at 1 lands here as fadeOut(0) = 1, which equals fadeIn(1) at scale 1, so going
        // from forward to completed shows no jump.
        return tk::make<tk::Opacity>(FadeThroughCurves::fadeOut(1 - v), c);
      },
      std::move(child));
}

tk::WidgetRef stackAt(tk::Alignment alignment, std::vector<tk::WidgetRef> children) {
  auto stack = tk::make<tk::Stack>(std::move(children), alignment);
  stack->clipBehavior = tk::Clip::hardEdge;
  return tk::make<tk::Align>(alignment, stack);
}

const std::shared_ptr<const PageTransitionSwitcher::TransitionBuilder>& fadeThroughBuilder() {
  // One static builder keeps the pointer equal across rebuilds; a new one each time would make
  // didUpdateWidget redo the transition of every entry.
  static const auto builder = std::make_shared<const PageTransitionSwitcher::TransitionBuilder>(
      [](tk::WidgetRef child, tk::AnimationRef<double> primary, tk::AnimationRef<double> secondary) {
        return FadeThroughTransition(std::move(primary), std::move(secondary), std::move(child));
      });
  return builder;
}

}  // namespace

tk::WidgetRef FadeThroughTransition(tk::AnimationRef<double> animation, tk::AnimationRef<double> secondaryAnimation,
                                    tk::WidgetRef child) {
  // The outer layer plays the entrance, the inner one the exit. A secondary at 0 reads as 1 when
  // reversed and leaves the child opaque; at 0.15 it reads as 0.85, and the inner layer shows
  // fadeOut(0.15).
  return zoomedFadeInFadeOut(std::move(animation),
                             zoomedFadeInFadeOut(std::make_shared<tk::ReverseAnimation>(std::move(secondaryAnimation)),
                                                 std::move(child)));
}

tk::WidgetRef FadeThroughBox::build(tk::BuildContext& context) const {
  const tk::Alignment a = alignment;
  // The layout builder may be new on each build, as the switcher state only calls it and does not
  // compare it.
  auto layout = std::make_shared<const PageTransitionSwitcher::LayoutBuilder>(
      [a](std::vector<tk::WidgetRef> entries) { return stackAt(a, std::move(entries)); });
  return tk::make<PageTransitionSwitcher>(child, BuildContextExtension::motionDuration(context, kFadeDuration),
                                          fadeThroughBuilder(), std::move(layout));
}

namespace {

tk::WidgetRef crossFade(tk::WidgetRef child, tk::Alignment alignment, tk::Duration duration, tk::CurveRef in,
                        tk::CurveRef out, bool scaled) {
  auto s = tk::make<tk::AnimatedSwitcher>(std::move(child), duration);
  s->switchInCurve = std::move(in);
  s->switchOutCurve = std::move(out);
  s->transitionBuilder = [scaled](tk::WidgetRef c, tk::AnimationRef<double> animation) -> tk::WidgetRef {
    if (!scaled)
      return tk::make<tk::FadeTransition>(animation, tk::make<ActivityPresence>(animation, std::move(c)));
    return tk::make<tk::AnimatedBuilder>(
        animation,
        [animation](tk::BuildContext&, const tk::WidgetRef& inner) -> tk::WidgetRef {
          const double v = animation->value();
          const double k = FadeScaleBox::scaleAt(v);
          return tk::make<tk::Opacity>(FadeScaleBox::opacityAt(v), tk::make<tk::Transform>(QTransform::fromScale(k, k), inner));
        },
        std::move(c));
  };
  s->layoutBuilder = [alignment](tk::WidgetRef current, std::vector<tk::WidgetRef> previous) {
    // The current child goes last, over the ones that are leaving; without one, only those are
    // stacked.
    if (current) previous.push_back(std::move(current));
    return stackAt(alignment, std::move(previous));
  };
  return s;
}

}  // namespace

tk::WidgetRef FadeBox::build(tk::BuildContext& context) const {
  return crossFade(child, alignment, BuildContextExtension::motionDuration(context, kFadeDuration), tk::Curves::easeOut,
                   tk::Curves::easeIn, false);
}

double FadeScaleBox::opacityAt(double v) { return std::clamp(v, 0.0, 1.0); }
// v is not clamped here: 1.1 gives a scale of 1.06 and -0.1 gives 0.34.
double FadeScaleBox::scaleAt(double v) { return 0.4 + 0.6 * v; }

tk::WidgetRef FadeScaleBox::build(tk::BuildContext&) const {
  return crossFade(child, alignment, kFadeDuration, tk::Curves::easeInBack, tk::Curves::easeOutBack, true);
}

double FadeSlideEnterTransition::opacityAt(double t) { return std::clamp(t / 0.25, 0.0, 1.0); }
double FadeSlideEnterTransition::slideAt(double t) {
  return 1 - tk::Easing::emphasizedDecelerate->transform(std::clamp(t, 0.0, 1.0));
}

tk::WidgetRef FadeSlideEnterTransition::build(tk::BuildContext& context) const {
  // Only a horizontal slide is mirrored: a distance of 40 starts at x = 40 in left-to-right text
  // and at x = -40 in right-to-left.
  const double sign = axis == tk::Axis::horizontal && tk::Directionality::of(context) == tk::TextDirection::rtl ? -1 : 1;
  return tk::make<tk::AnimatedBuilder>(
      animation,
      [a = animation, d = distance * sign, ax = axis](tk::BuildContext&, const tk::WidgetRef& c) -> tk::WidgetRef {
        const double t = a->value();
        const double r = slideAt(t) * d;
        const QPointF offset = ax == tk::Axis::vertical ? QPointF(0, r) : QPointF(r, 0);
        return tk::make<tk::Opacity>(opacityAt(t), tk::Transform::translate(offset, c));
      },
      child);
}

}  // namespace tavik
