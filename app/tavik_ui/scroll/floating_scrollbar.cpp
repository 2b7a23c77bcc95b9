/*
 * Wraps a scroll view in the kit's scrollbar and shows a pill beside the thumb during a drag. The
 * scrollbar reports each scrub to handleScrub, which drives two flags: `_scrubbing` keeps the pill
 * in the tree and `_shown` sets its opacity. While `_scrubbing` holds, controller changes rebuild
 * the state, and build recomputes the thumb's centre from the scroll metrics. The pill's height is
 * measured after layout and fed back through setState, so its first frame is placed with height 0,
 * while still transparent.
 */
#include "app/tavik_ui/scroll/floating_scrollbar.h"

#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tavik {

// Repeats the scrollbar's arithmetic, so a change to the thumb there must be made here too. With
// height 600, no insets, a viewport of 600 and a range of 0 to 1800 at 450, f is 0.25 and g is 600
// / 2400, giving a thumb of 150 and a centre of 0.25 * 450 + 75 = 187.5. A reversed axis turns f
// into 0.75 and the centre into 412.5.
double FloatingScrollbar::thumbCenter(const tk::ScrollMetrics& m, tk::EdgeInsets j, double height) {
  const double v = j.top + j.bottom;
  const double track = height - v;
  const double range = m.maxScrollExtent - m.minScrollExtent;
  double f = range > 0 ? std::clamp((m.pixels - m.minScrollExtent) / range, 0.0, 1.0) : 0.0;
  const double total = range + m.viewportDimension - v;
  const double g = total > 0 ? std::clamp((m.extentInside() - v) / total, 0.0, 1.0) : 1.0;
  // A very long list would give a tiny thumb, so the minimum length applies, but never beyond the
  // track: a track of 30 gives a thumb of 30, and a negative track gives 0.
  const double thumb = std::clamp(std::max(g * track, Scrollbar::kMinThumbLength), 0.0, std::max(track, 0.0));
  if (tk::axisIsReversed(m.axisDirection)) f = 1 - f;
  return j.top + f * (track - thumb) + thumb / 2;
}

std::unique_ptr<tk::StateBase> FloatingScrollbar::createState() const {
  return std::make_unique<_FloatingScrollbarState>();
}

void _FloatingScrollbarState::initState() { listen(); }

void _FloatingScrollbarState::didUpdateWidget(const tk::Widget& old) {
  // The widget already holds the new controller here, so unlisten relies on `_listened` to reach
  // the old one. Calling listen first would overwrite that pointer and leave the old listener
  // registered.
  if (static_cast<const FloatingScrollbar&>(old).controller != widget().controller) {
    unlisten();
    listen();
  }
}

void _FloatingScrollbarState::dispose() {
  // Callbacks already queued test a token of this guard before touching the state, so it is closed
  // before anything else is torn down.
  _guard.close();
  _hideTimer.cancel();
  unlisten();
}

void _FloatingScrollbarState::listen() {
  _listened = widget().controller.get();
  if (_listened) _listener = _listened->addListener([this] { syncPosition(); });
}

void _FloatingScrollbarState::unlisten() {
  if (_listened) _listened->removeListener(_listener);
  _listened = nullptr;
}

void _FloatingScrollbarState::syncPosition() {
  // Ordinary scrolling changes nothing in the pill, so it costs no rebuild.
  if (_scrubbing && mounted()) setState();
}

void _FloatingScrollbarState::handleScrub(std::optional<double> rate) {
  // Called with a rate during a drag and with none when it ends. Cancelling first means a drag
  // resumed within the hide delay keeps its pill. At the end the rate goes at once, while the
  // label stays until the delay and the fade are over.
  _hideTimer.cancel();
  if (!rate) {
    setState([&] { _rate.reset(); });
    _hideTimer.start(FloatingScrollbar::kHideDelay, [this, alive = _guard.token()] {
      if (!alive || !mounted()) return;
      setState([&] { _shown = false; });
    });
    return;
  }
  // A drag that starts during the fade-out still finds `_scrubbing` true, so the pill turns
  // visible again directly instead of restarting from transparent.
  const bool first = !_scrubbing;
  setState([&] {
    _rate = rate;
    _shown = !first;
    _scrubbing = true;
  });
  if (first) {
    // Laid out transparent at its place first, then faded in.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = _guard.token()](tk::Duration) {
      if (!alive || !mounted() || !_scrubbing) return;
      setState([&] { _shown = true; });
    });
  }
}

void _FloatingScrollbarState::fadeEnded() {
  // Runs after the fade-in as well, where `_shown` is true and the pill must stay. Only a finished
  // fade-out takes it out of the tree.
  if (!mounted() || _shown) return;
  setState([&] { _scrubbing = false; });
}

tk::WidgetRef _FloatingScrollbarState::build(tk::BuildContext& context) {
  // These lookups use the state's own context, outside the layout callback, which then needs only
  // the constraints.
  const double bottom = BuildContextExtension::bottomInset(context);
  const tk::EdgeInsets q = scrollBehaviorPadding(context);
  const double right = isTouchPlatform(Theme::of(context)->platform) ? FloatingScrollbar::kTouchRight
                                                                      : FloatingScrollbar::kDesktopRight;
  const tk::EdgeInsets systemPadding = tk::MediaQuery::paddingOf(context);
  const double clearance = barClearance(context);
  return tk::make<tk::LayoutBuilder>([this, bottom, q, right, systemPadding, clearance](
                                         tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const double h = c.maxHeight;
    std::optional<QString> text;
    double top = 0;
    tk::ScrollController* controller = widget().controller.get();
    // Reading one position's metrics makes sense only with exactly one scroll view attached.
    // Otherwise, or when there is nothing to scroll, `text` stays unset and an empty box takes the
    // pill's place.
    if (_scrubbing && controller && controller->positions().size() == 1) {
      const tk::ScrollPosition& p = *controller->positions().front();
      if (p.maxScrollExtent() > p.minScrollExtent()) {
        const double f = std::clamp((p.pixels() - p.minScrollExtent()) / (p.maxScrollExtent() - p.minScrollExtent()), 0.0, 1.0);
        // With a height of 600, a bottom inset of 84 and a pill of 28, room is 508 and the centre
        // is held between 14 and 494. The inner max keeps the upper bound from dropping below the
        // lower one, which std::clamp does not allow.
        const double room = std::max(0.0, h - bottom - 8);
        tk::EdgeInsets j = systemPadding + q;
        j.top += clearance;
        const double centre = FloatingScrollbar::thumbCenter(p.metrics(), j, h);
        const double half = _pillHeight / 2;
        top = std::clamp(centre, half, std::max(half, room - half));
        text = widget().labelOf ? widget().labelOf(f) : QString();
      }
    }
    auto bar = tk::make<Scrollbar>(widget().controller, widget().child);
    bar->thumbVisibility = widget().thumbVisibility;
    bar->padding = q;
    bar->onScrub = [this](std::optional<double> r) { handleScrub(r); };
    bar->ownBar = true;
    std::vector<tk::WidgetRef> children{bar};
    if (_scrubbing) {
      tk::WidgetRef content = text ? tk::WidgetRef(tk::make<_MeasureSize>(
                                         [this, alive = _guard.token()](QSizeF s) {
                                           // Skipping an unchanged height ends the cycle of
                                           // measuring, rebuilding and measuring again.
                                           if (!alive || !mounted() || s.height() == _pillHeight) return;
                                           setState([&] { _pillHeight = s.height(); });
                                         },
                                         tk::make<_ScrollbarHintPill>(*text, _rate)))
                                   : tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
      auto fade = tk::make<tk::AnimatedOpacity>(_shown ? 1.0 : 0.0, std::move(content), FloatingScrollbar::kFade);
      fade->onEnd = [this] { fadeEnded(); };
      // `top` is the wanted centre, so the pill is shifted up by half its height. It ignores the
      // pointer and can't take the drag from the thumb.
      auto moved = tk::Transform::translate(QPointF(0, -_pillHeight / 2), tk::make<tk::IgnorePointer>(true, fade));
      auto placed = tk::make<tk::Positioned>(moved);
      placed->top = top;
      placed->right = right;
      children.push_back(placed);
    }
    auto stack = tk::make<tk::Stack>(std::move(children));
    stack->clipBehavior = tk::Clip::hardEdge;
    return stack;
  });
}

// ---- the pill

QString _ScrollbarHintPill::rateText(double rate) { return QString::number(rate, 'g', 15) + QChar(0x00D7); }

tk::WidgetRef _ScrollbarHintPill::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::footnote, context, true);
  // Digits of equal width keep the pill from changing size with every number during a drag.
  style.tabularFigures = true;
  tk::TextStyle textStyle = style;
  textStyle.color = scheme.onSurface;
  std::vector<tk::WidgetRef> row{tk::make<tk::Text>(text, textStyle)};
  // A rate of 1 is plain dragging and is not shown, nor is a missing one.
  if (rate && *rate < 1) {
    tk::TextStyle rateStyle = style;
    rateStyle.color = scheme.onSurfaceVariant;
    row.push_back(tk::make<tk::SizedBox>(6.0, std::nullopt));
    row.push_back(tk::make<tk::Text>(rateText(*rate), rateStyle, tk::valueKey("scrollbarScrubRate")));
  }
  auto content = tk::make<tk::Row>(std::move(row));
  content->mainAxisSize = tk::MainAxisSize::min;
  content->crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::BoxDecoration d;
  d.color = SurfaceLevelExt::colorOf(scheme.brightness == tk::Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
  // Far more than half the pill's height, so the ends are fully round at any text size.
  d.borderRadius = tk::BorderRadius::circular(1000);
  QColor shadow = scheme.shadow;
  shadow.setAlphaF(0.12f);
  d.boxShadow = {tk::BoxShadow{shadow, QPointF(0, 4), 16, 0}};
  return tk::make<tk::DecoratedBox>(d, tk::make<tk::Padding>(tk::EdgeInsets{12, 6, 12, 6}, content),
                                    tk::DecorationPosition::background, tk::valueKey("scrollbarHintPill"));
}

// ---- measuring

std::unique_ptr<tk::RenderObject> _MeasureSize::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<_MeasureSizeRenderObject>();
  r->onChange = onChange;
  return r;
}

void _MeasureSize::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  // Each build makes a new closure, so the render object that lives on has to be given the latest
  // one.
  static_cast<_MeasureSizeRenderObject&>(r).onChange = onChange;
}

void _MeasureSizeRenderObject::performLayout() {
  tk::RenderProxyBox::performLayout();
  const QSizeF s = size();
  // `_reported` starts unset, so the first layout reports even an empty size. The report waits for
  // the end of the frame because its receiver calls setState, which must not happen during layout.
  if (_reported && *_reported == s) return;
  _reported = s;
  tk::Scheduler::instance().addPostFrameCallback([this, s, alive = _guard.token()](tk::Duration) {
    if (alive && onChange) onChange(s);
  });
}

}  // namespace tavik
