/*
 * Shows tooltips, either for any view or only for text that is cut off. Tooltip sets up the
 * toolkit's raw tooltip and builds a _TooltipBox as its bubble. TooltipText wraps its text in a
 * _CutReporter, whose render object checks the paragraph after painting; the state takes that
 * report at the end of the frame and rebuilds with or without a Tooltip. HoverTooltip puts off
 * building a Tooltip until a pointer enters.
 */
#include "app/tavik_ui/tooltips/tooltip.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/rendering/rich_paragraph.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"

namespace tavik {

// ---- Tooltip

tk::WidgetRef Tooltip::build(tk::BuildContext& context) const {
  if (message.isEmpty()) return child;
  // The closure holds its own copy of the message, since the bubble is built later and must not
  // rely on this widget still existing.
  auto raw = tk::make<tk::RawTooltip>([m = message](tk::BuildContext&) -> tk::WidgetRef { return tk::make<_TooltipBox>(m); },
                                      child);
  raw->semanticsTooltip = excludeFromSemantics ? QString() : message;
  raw->waitDuration = tk::Duration(0);
  raw->showDuration = kShowAfterLongPress;
  raw->exitDuration = kExitDelay;
  // Only the fades go through motionDuration; the exit delay and the long-press time are used as
  // they stand.
  raw->fadeInDuration = BuildContextExtension::motionDuration(context, kFadeIn);
  raw->fadeOutDuration = BuildContextExtension::motionDuration(context, kFadeOut);
  raw->curve = tk::Easing::legacy;
  raw->triggerMode = triggerMode;
  raw->preferBelow = preferBelow;
  raw->verticalOffset = kVerticalOffset;
  raw->margin = kMargin;
  return raw;
}

tk::WidgetRef _TooltipBox::build(tk::BuildContext& context) const {
  const bool dark = BuildContextExtension::colorScheme(context).brightness == tk::Brightness::dark;
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  style.fontSize = 12;
  // The bubble inverts the scheme: black on near-white when dark, white on grey when light. Alpha
  // 230 is about 90 percent.
  style.color = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
  tk::BoxDecoration fill;
  fill.color = dark ? QColor(255, 255, 255, 230) : QColor(97, 97, 97, 230);
  fill.shape = tk::BoxShape::superellipse;
  fill.borderRadius = tk::BorderRadius::circular(4);
  auto text = tk::make<tk::Text>(message, style);
  text->textAlign = tk::TextAlign::center;
  auto centred = tk::make<tk::Align>(tk::Alignment::center(), text, 1.0, 1.0);
  auto box = tk::make<tk::DecoratedBox>(fill, tk::make<tk::Padding>(tk::EdgeInsets{8, 4, 8, 4}, centred));
  // The minimum of 24 includes the 4 of padding above and below, which leaves 16 for the text; a
  // longer message makes the bubble taller.
  return tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, tk::kInfinity, 24, tk::kInfinity), box);
}

// ---- Cut reporting

void _RenderCutReporter::paint(tk::PaintingContext& context, QPointF offset) {
  tk::RenderProxyBox::paint(context, offset);
  // Looks through any chain of proxy boxes for the paragraph. If something else or nothing is at
  // the end, the text counts as not cut.
  tk::RenderObject* below = child();
  while (auto* proxy = dynamic_cast<tk::RenderProxyBox*>(below)) below = proxy->child();
  auto* paragraph = dynamic_cast<tk::RenderRichParagraph*>(below);
  const bool cut = paragraph && paragraph->didExceedMaxLines();
  // Only changes are reported. `_last` starts false like the state's `_cut`, so text that fits
  // from the start causes no report and no rebuild.
  if (cut == _last) return;
  _last = cut;
  if (onCut) onCut(cut);
}

std::unique_ptr<tk::RenderObject> _CutReporter::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderCutReporter>(*this, context);
}

void _CutReporter::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  // Just the callback is replaced; the render object keeps `_last`, so a rebuild does not repeat
  // the last report.
  static_cast<_RenderCutReporter&>(r).onCut = onCut;
}

// ---- TooltipText

std::unique_ptr<tk::StateBase> TooltipText::createState() const { return std::make_unique<_TooltipTextState>(); }

// Closing the guard ends the tokens held by queued callbacks, which may still run after this state
// is gone.
void _TooltipTextState::dispose() { _guard.close(); }

void _TooltipTextState::_handleCut(bool value) {
  // A value in `_pending` also means a callback is already queued. If true and then false arrive
  // in one frame, the single callback sees false and, with `_cut` still false, does not rebuild.
  const bool waiting = _pending.has_value();
  _pending = value;
  if (waiting) return;
  // Reports come while painting: the rebuild waits for the end of the frame, merging them.
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    // Must come before any use of a member, because `this` may no longer exist.
    if (!alive) return;
    const bool v = _pending.value_or(_cut);
    // Cleared before setState, so that the next report can queue a callback again.
    _pending.reset();
    if (mounted() && v != _cut) setState([&] { _cut = v; });
  });
}

tk::WidgetRef _TooltipTextState::build(tk::BuildContext&) {
  ++builds;
  tk::WidgetRef reporter = tk::make<_CutReporter>([this](bool v) { _handleCut(v); }, widget().text);
  if (!_cut) return reporter;
  // Without a text the message is empty, and Tooltip then returns the reporter unwrapped.
  auto tip = tk::make<Tooltip>(widget().text ? widget().text->data : QString(), reporter);
  tip->preferBelow = false;
  return tip;
}

tk::WidgetRef TooltipLabel::build(tk::BuildContext&) const {
  // `this->` is needed: a plain `text` here would name the variable being declared.
  auto text = tk::make<tk::Text>(this->text, style);
  text->maxLines = maxLines;
  text->overflow = tk::TextOverflow::ellipsis;
  return tk::make<TooltipText>(text);
}

// ---- HoverTooltip

std::unique_ptr<tk::StateBase> HoverTooltip::createState() const { return std::make_unique<_HoverTooltipState>(); }

tk::WidgetRef _HoverTooltipState::build(tk::BuildContext&) {
  // Arming is one-way, as nothing sets `_armed` back. From then on the Tooltip takes over both the
  // hover handling and the accessibility message.
  if (_armed) return tk::make<Tooltip>(widget().message, widget().child);
  auto region = tk::make<tk::MouseRegion>(tk::make<tk::TooltipSemantics>(widget().message, widget().child));
  region->onEnter = [this](const tk::PointerEvent&) {
    if (!_armed) setState([&] { _armed = true; });
  };
  return region;
}

}  // namespace tavik
