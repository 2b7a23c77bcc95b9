/*
 * Builds the empty and no-results views with a staggered entrance, and switches a page between
 * loading, empty, no-results and content. The switcher's state reveals once and never returns to
 * loading: a page that is not arriving reveals in the update that ends loading, while an arriving
 * one goes through a chain of waits. That chain needs both the end of loading and the gate timer,
 * in either order, then checks frame by frame until the route has settled and other animations are
 * quiet. Building only reads the resulting flag and turns it into a slot, whose number keys the
 * view.
 */
#include "app/tavik_ui/status/null_status.h"

#include "app/tavik_ui/progress/activity_indicator.h"

#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace tavik {

using namespace std::chrono_literals;

// The handle starts on the lens's outline: from the centre 10.3 to 15.18 is 4.88 on both axes, a
// diagonal of about 6.9, which is the radius. Moving or resizing the lens means recomputing that
// first vertex.
ov::Glyph SearchIllustration::glyph() const {
  ov::Glyph g;
  ov::GlyphCircle lens;
  lens.role = ov::GlyphRole::line;
  lens.centerX = lens.centerY = 10.3;
  lens.radius = 6.9;
  ov::GlyphPolyline handle;
  handle.role = ov::GlyphRole::line;
  handle.vertices = {ov::GlyphVertex{15.18, 15.18, 0}, ov::GlyphVertex{20.6, 20.6, 0}};
  g.shapes = {ov::GlyphShape(lens), ov::GlyphShape(handle)};
  return g;
}

// ---- entering items

std::unique_ptr<tk::StateBase> EnterItem::createState() const { return std::make_unique<EnterItemState>(); }

void EnterItemState::initState() {
  // One run covers the delay and the 300 ms of motion, so the wait needs no timer of its own.
  controller = std::make_shared<tk::AnimationController>(*this, widget().delay + 300ms);
}

void EnterItemState::didChangeDependencies() {
  if (skipsEntrance) return;  // decided once, where it is first attached
  // The qualifier is needed because the member of the same name hides the free function here.
  skipsEntrance = tavik::skipsEntrance(context());
  if (!*skipsEntrance) controller->forward();
}

void EnterItemState::dispose() { controller->stop(); }

tk::WidgetRef EnterItemState::build(tk::BuildContext&) {
  const auto& w = widget();
  if (!skipsEntrance || *skipsEntrance) return w.child;
  tk::AnimationRef<double> progress = controller;
  if (w.delay.count() > 0) {
    // The share of the run spent waiting: a delay of 60 ms gives 60 / 360, about 0.17, and 180 ms
    // gives 180 / 480 = 0.375. Progress stays at 0 up to there and then runs to 1 over the
    // remaining 300 ms.
    const double begin = double(w.delay.count()) / double((w.delay + 300ms).count());
    progress = std::make_shared<tk::CurvedAnimation>(controller, std::make_shared<tk::Interval>(begin, 1.0));
  }
  return tk::make<tk::AnimatedBuilder>(
      progress,
      [progress](tk::BuildContext&, tk::WidgetRef child) -> tk::WidgetRef {
        // At v = 0.25 the item is a quarter opaque and still 9 pixels below its place.
        const double v = progress->value();
        return tk::make<tk::Opacity>(v, tk::Transform::translate(QPointF(0, 12 * (1 - v)), child));
      },
      w.child);
}

// ---- null status

NullStatus::Delays NullStatus::delaysFor(bool hasMessage) {
  // Without a message the action takes over the message's delay, so no gap is left in the
  // sequence.
  return {0ms, 60ms, 120ms, hasMessage ? 180ms : 120ms};
}

tk::WidgetRef NullStatus::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  // The dimension is either 160 or 120, so this is false just in low windows, which also get the
  // smaller gap above the title.
  const bool tall = EmptyIllustration::dimensionOf(context) > 120;
  const Delays delays = delaysFor(message.has_value());
  std::vector<tk::WidgetRef> items;
  items.push_back(tk::make<EnterItem>(delays.illustration,
                                      tk::make<EmptyIllustration>(illustration, EmptyIllustration::dimensionOf(context))));
  auto centred = [](QString text, tk::TextStyle style) {
    auto t = tk::make<tk::Text>(std::move(text), std::move(style));
    t->textAlign = tk::TextAlign::center;
    return t;
  };
  if (title) {
    tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::headline, context);
    style.color = scheme.onSurface;
    items.push_back(tk::make<tk::SizedBox>(std::nullopt, tall ? 16.0 : 12.0));
    items.push_back(tk::make<EnterItem>(delays.title, centred(*title, style)));
  }
  if (message) {
    tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context);
    style.color = scheme.onSurfaceVariant;
    items.push_back(tk::make<tk::SizedBox>(std::nullopt, 8.0));
    items.push_back(tk::make<EnterItem>(delays.message, centred(*message, style)));
  }
  if (action) {
    // The action keeps the standard size inside the app's compact density.
    const ThemeDataRef theme = Theme::of(context);
    items.push_back(tk::make<tk::SizedBox>(std::nullopt, 24.0));
    items.push_back(tk::make<EnterItem>(delays.action, tk::make<Theme>(theme->copyWith(std::nullopt, std::nullopt, VisualDensity{}), action)));
  }
  auto column = tk::make<tk::Column>(items);
  column->mainAxisSize = tk::MainAxisSize::min;
  auto bounded = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, 320, 0, tk::kInfinity), column);
  auto padded = tk::make<tk::Padding>(tk::EdgeInsets{32, 24, 32, 24}, bounded);
  // Scrolls when the view is too short for it; aligned within at least the view's height.
  return tk::make<tk::LayoutBuilder>([padded](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    // The negative y places the status a little above the middle of the free height.
    auto aligned = tk::make<tk::Align>(tk::Alignment{0, -0.2}, padded);
    // The scrolling branch uses the maximum width and height as minimums, which would be infinite
    // on an unbounded side.
    if (!c.hasBoundedHeight() || !c.hasBoundedWidth()) return aligned;
    return tk::make<tk::SingleChildScrollView>(
        tk::make<tk::ConstrainedBox>(tk::BoxConstraints(c.maxWidth, c.maxWidth, c.maxHeight, tk::kInfinity), aligned));
  });
}

// ---- switcher

NullStatusSlot NullStatusSwitcher::slotFor(bool revealed, bool isEmpty, bool isFiltered) {
  // Being unrevealed outranks the other flags, and the filter matters only when there is nothing
  // to show: a filtered list with matches is still content.
  if (!revealed) return NullStatusSlot::loading;
  if (isEmpty) return isFiltered ? NullStatusSlot::noResults : NullStatusSlot::empty;
  return NullStatusSlot::content;
}

std::unique_ptr<tk::StateBase> NullStatusSwitcher::createState() const { return std::make_unique<NullStatusSwitcherState>(); }

void NullStatusSwitcherState::initState() {
  // A switcher created with its data ready starts revealed, so it never arms the gate.
  _revealed = !widget().isLoading;
  _loadingStatus = widget().loadingStatus;
}

void NullStatusSwitcherState::didChangeDependencies() {
  // Dependencies can change more than once; the armed flag keeps a later call from restarting the
  // timer.
  if (!_revealed && !_gateArmed) armGateIfArriving();
}

void NullStatusSwitcherState::armGateIfArriving() {
  auto* route = tk::ModalRoute::of(context());
  // A route that is not the first counts as arriving even if its transition is not reported as
  // running. A first route that is not arriving gets no gate and reveals without waiting.
  const bool arrives = isRouteArriving(context()) || (route && !route->isFirst());
  if (!arrives) return;
  _gateArmed = true;
  // Whichever comes second starts the waits. If loading ends at 250 ms, reveal() only records it
  // and this callback goes on at 400 ms; if it ends at 700 ms, the gate is already open and
  // reveal() goes on by itself.
  _gateTimer.start(NullStatusSwitcher::kGate, [this] {
    _gateOpen = true;
    if (_revealStarted) waitForRouteThenQuiet();
  });
}

void NullStatusSwitcherState::didUpdateWidget(const tk::Widget&) {
  // The last loading view given is kept, so a parent that drops it when loading ends does not swap
  // in the default view during the waits.
  if (widget().loadingStatus) _loadingStatus = widget().loadingStatus;
  if (widget().isLoading || _revealed) return;
  if (!_gateArmed) {
    _revealed = true;  // in this very build
    return;
  }
  reveal();
}

void NullStatusSwitcherState::reveal() {
  // Later widget updates arrive here again while the waits are running; a second chain of
  // callbacks must not start.
  if (_revealStarted) return;
  _revealStarted = true;
  if (_gateOpen) waitForRouteThenQuiet();
}

void NullStatusSwitcherState::waitForRouteThenQuiet() {
  if (!mounted()) return;
  if (isRouteArriving(context())) {
    // The token lets a callback that outlives this state do nothing, since it captures a bare
    // pointer.
    const ViewGuard::Token alive = _guard.token();
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (alive) waitForRouteThenQuiet();
    });
    // Requests the frame explicitly, so the callback gets its turn even when nothing else asks for
    // one.
    tk::Scheduler::instance().scheduleFrame();
    return;
  }
  // The quiet limit is counted from here, so the time the route took to settle does not use it up.
  waitForQuiet(tk::Scheduler::instance().now());
}

void NullStatusSwitcherState::waitForQuiet(tk::Duration since) {
  if (!mounted()) return;
  // The default loading view keeps one animation of its own ticking.
  const int tolerated = _loadingStatus ? 0 : 1;
  auto& scheduler = tk::Scheduler::instance();
  // Looks again after each frame while too many animations tick, but for less than 500 ms in all.
  // The start time is passed on unchanged; taking a new one each round would let an endless
  // animation block the reveal.
  if (scheduler.transientCallbackCount() > tolerated && scheduler.now() - since < NullStatusSwitcher::kQuietWait) {
    const ViewGuard::Token alive = _guard.token();
    scheduler.addPostFrameCallback([this, alive, since](tk::Duration) {
      if (alive) waitForQuiet(since);
    });
    scheduler.scheduleFrame();
    return;
  }
  // A page on its way out keeps its loading view.
  if (carryingRouteLeaving()) return;
  setState([&] { _revealed = true; });
}

bool NullStatusSwitcherState::carryingRouteLeaving() {
  auto* route = tk::ModalRoute::of(context());
  if (!route) return false;
  if (!route->isActive()) return true;
  // A route that is merely covered by another is not current either, so the direction of its
  // animation decides: only one running backwards or already dismissed is leaving.
  if (route->isCurrent() || !route->animation()) return false;
  const auto status = route->animation()->status();
  return status == tk::AnimationStatus::reverse || status == tk::AnimationStatus::dismissed;
}

void NullStatusSwitcherState::dispose() {
  // Closing the guard silences pending frame callbacks. The timer's callback holds no token, so it
  // has to be cancelled as well.
  _guard.close();
  _gateTimer.cancel();
}

namespace {
// Reads back the slot number that build() puts in the key. A missing or different key gives -1,
// which equals no slot, as those run from 0 to 3.
int slotOf(const tk::WidgetRef& child) {
  auto* key = child ? dynamic_cast<const tk::ValueKey<int>*>(child->key.get()) : nullptr;
  return key ? key->value() : -1;
}
}  // namespace

tk::WidgetRef NullStatusSwitcherState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const NullStatusSlot slot = NullStatusSwitcher::slotFor(_revealed, w.isEmpty, w.isFiltered);
  tk::WidgetRef view;
  switch (slot) {
    case NullStatusSlot::loading:
      view = _loadingStatus ? _loadingStatus : tk::WidgetRef(tk::make<tk::Center>(tk::make<ActivityIndicator>(std::nullopt, std::nullopt, true)));
      break;
    case NullStatusSlot::empty: view = w.emptyStatus ? w.emptyStatus : tk::WidgetRef(tk::SizedBox::shrink()); break;
    case NullStatusSlot::noResults: {
      auto status = tk::make<NullStatus>(std::make_shared<SearchIllustration>());
      status->title = w.noResultsTitle;
      view = status;
      break;
    }
    case NullStatusSlot::content: view = w.child; break;
  }
  // A rebuild within the same slot keeps its key; only a change of slot presents the switcher with
  // a new one.
  auto keyed = tk::make<tk::KeyedSubtree>(view, tk::valueKey(int(slot)));
  const QColor veil = SurfaceLevelExt::colorOf(SurfaceScope::of(context), BuildContextExtension::colorScheme(context));

  auto switcher = tk::make<tk::AnimatedSwitcher>(keyed, BuildContextExtension::motionDuration(context, NullStatusSwitcher::kIn));
  switcher->reverseDuration = BuildContextExtension::motionDuration(context, NullStatusSwitcher::kOut);
  switcher->switchInCurve = tk::Easing::emphasizedDecelerate;
  switcher->switchOutCurve = tk::Curves::easeIn;
  switcher->transitionBuilder = [veil](tk::WidgetRef child, tk::AnimationRef<double> v) -> tk::WidgetRef {
    if (slotOf(child) == int(NullStatusSlot::content)) {
      // The content comes in under a veil of the surface colour that clears as v reaches 1.
      return tk::make<tk::AnimatedBuilder>(
          v,
          [v, veil](tk::BuildContext&, tk::WidgetRef c) -> tk::WidgetRef {
            if (v->value() >= 1) return c;
            QColor fill = veil;
            // At v = 0.25 the veil is 75% opaque. The content itself is never faded, and the veil
            // ignores pointers so that it does not block input to the content.
            fill.setAlphaF(float(std::clamp(1 - v->value(), 0.0, 1.0)));
            return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
                c, tk::Positioned::fill(tk::make<tk::IgnorePointer>(true, tk::ColoredBox(fill)))});
          },
          child);
    }
    return tk::make<tk::AnimatedBuilder>(
        v,
        [v](tk::BuildContext&, tk::WidgetRef c) -> tk::WidgetRef {
          // At k = 0.5 the view is half opaque at scale 0.96; the clamp keeps both values in range
          // if the curve leaves 0..1.
          const double k = std::clamp(v->value(), 0.0, 1.0);
          return tk::make<tk::Opacity>(k, tk::Transform::scale(0.92 + 0.08 * k, c));
        },
        child);
  };
  switcher->layoutBuilder = [](tk::WidgetRef current, std::vector<tk::WidgetRef> previous) -> tk::WidgetRef {
    std::vector<tk::WidgetRef> children;
    const bool contentEnters = current && slotOf(current) == int(NullStatusSlot::content);
    // Entering content lies beneath the leaving views; anything else enters on top.
    if (contentEnters) children.push_back(current);
    for (auto& p : previous) children.push_back(p);
    if (!contentEnters && current) children.push_back(current);
    auto stack = tk::make<tk::Stack>(children, tk::Alignment::center());
    stack->fit = tk::StackFit::expand;
    return stack;
  };
  return switcher;
}

}  // namespace tavik
