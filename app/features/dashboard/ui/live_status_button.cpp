/*
 * Turns the first entry of the watched status list into the dashboard's button and opens the live
 * status route when it is pressed. A healthy status becomes a plain icon button and another one
 * becomes a _LiveStatusPill; both take their icon from pillIconOf and their colours through
 * pillStyle. The chosen control sits in a Builder whose key names the kind of status, and the
 * animated box around it uses that key to tell a swap from a mere update. On a press the control's
 * place on screen is measured and handed to the route as its anchor.
 */
#include "app/features/dashboard/ui/live_status_button.h"

#include <algorithm>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/live_status_glyphs.h"
#include "app/features/dashboard/ui/live_status_route.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/motion/fade_through.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

namespace kit = tavik::ColorSchemeExtension;

// Null colours leave the button to the theme. pillLookOf sets container and content together or
// leaves both null.
struct LivePillLook {
  std::optional<QColor> container, content;
  QString label;
};

// Statuses still in progress (connecting, downloading) get no colours of their own. The
// coreConnected case leaves the switch for the return below it, which also gives the function a
// result for a value that matches no case.
LivePillLook pillLookOf(tk::BuildContext& context, const LiveStatus& status) {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  switch (liveStatusPillKindOf(status)) {
    case LiveStatusPillKind::coreDisconnected: return {s.errorContainer, s.onErrorContainer, t.coreStopped()};
    case LiveStatusPillKind::coreConnecting: return {std::nullopt, std::nullopt, t.connecting()};
    case LiveStatusPillKind::updateDownloading: return {std::nullopt, std::nullopt, t.downloadingUpdate()};
    case LiveStatusPillKind::updateReady: return {kit::successContainer(s), kit::onSuccessContainer(s), t.updateReady()};
    case LiveStatusPillKind::mitmConsent: return {kit::warningContainer(s), kit::onWarningContainer(s), t.mitmModulesTurnedOff()};
    case LiveStatusPillKind::coreConnected: break;
  }
  return {kit::successContainer(s), kit::onSuccessContainer(s), t.liveStatus()};
}

// The icon's box is a square with the height of subheadline text, so it follows the text measure
// in this context. A null colour is passed on to the icon widget as null, except for the ring,
// which needs a real one.
tk::WidgetRef pillIconOf(tk::BuildContext& context, const LiveStatus& status, std::optional<QColor> color) {
  const double side = tavik::MeasureScope::of(context).textHeight(tavik::AppTextStyle::subheadline);
  tk::WidgetRef icon;
  switch (liveStatusPillKindOf(status)) {
    case LiveStatusPillKind::coreDisconnected: icon = tk::make<tavik::GlyphIcon>(liveAlertGlyph(), std::nullopt, side, color); break;
    case LiveStatusPillKind::coreConnecting: icon = tk::make<tavik::ActivityIndicator>(side * 0.8, color); break;
    case LiveStatusPillKind::updateDownloading: {
      // Both gets throw if the variant holds something else, so this relies on
      // liveStatusPillKindOf naming updateDownloading just for an UpdateStatus that carries an
      // UpdateDownloading.
      const auto& d = std::get<UpdateDownloading>(std::get<UpdateStatus>(status).download);
      // The painter has no context to look a colour up in, so it is settled here: the given
      // colour, else the surrounding icon theme's, else onPrimary.
      const QColor ring = color.value_or(tavik::IconTheme::of(context).color.value_or(
          tavik::BuildContextExtension::colorScheme(context).onPrimary));
      icon = tk::make<tk::CustomPaint>(std::make_shared<_RingPainter>(downloadFraction(d), ring));
      break;
    }
    case LiveStatusPillKind::updateReady: icon = tk::make<tavik::GlyphIcon>(liveCheckCircleGlyph(), std::nullopt, side, color); break;
    case LiveStatusPillKind::mitmConsent: icon = tk::make<tavik::GlyphIcon>(livePuzzleGlyph(), 1.0, side, color); break;
    case LiveStatusPillKind::coreConnected: icon = tk::make<tavik::GlyphIcon>(liveCheckGlyph(), std::nullopt, side, color); break;
  }
  return tk::make<tk::SizedBox>(side, side, tk::make<tk::Center>(icon));
}

// Under glass buttons a kind with a container colour tints the glass with it instead of filling;
// a kind without one keeps the theme's own look, glass or not.
tavik::ButtonStyle pillStyle(tk::BuildContext& context, const LivePillLook& look) {
  // glass implies that look.container holds a colour; the dereference two lines further down
  // depends on it.
  const bool glass = look.container && tavik::TonalButtonTheme::glassOf(context);
  tavik::ButtonStyle style = tavik::ButtonStyle::from(
      look.content, {.backgroundColor = glass ? std::optional<QColor>(QColor(0, 0, 0, 0)) : look.container,
                     .backgroundBuilder = glass ? tavik::tintedGlassButtonBackground(*look.container) : nullptr});
  style.pressLook = tavik::PressLook::none;
  return style;
}

// One button for assistive technology, whatever the pill holds.
tk::WidgetRef pillAnnounced(const QString& label, std::function<void()> onTap, tk::WidgetRef child) {
  // ExcludeSemantics hides the button's own semantics, so the label, the button role and the tap
  // action have to be supplied again here. onTap is the same callback the visible button gets.
  tk::SemanticsProperties p;
  p.label = label;
  p.isButton = true;
  p.onTap = std::move(onTap);
  auto s = tk::make<tk::Semantics>(p, tk::make<tk::ExcludeSemantics>(std::move(child)));
  s->container = true;
  return s;
}

}  // namespace

std::unique_ptr<tk::StateBase> LiveStatusButton::createState() const { return std::make_unique<_LiveStatusButtonState>(); }

// Converts the control's origin to global coordinates and from there into those of the navigator's
// box. With the navigator's box at (100, 0), a control at global (900, 40) gets an anchor at (800,
// 40). If a box is missing or the control has no size yet, the route still opens, with a null
// rectangle.
void _LiveStatusButtonState::open(tk::BuildContext& control) {
  if (!mounted()) return;
  tk::NavigatorState& navigator = tk::Navigator::of(control);
  auto* box = dynamic_cast<tk::RenderBox*>(control.findRenderObject());
  auto* overlay = dynamic_cast<tk::RenderBox*>(navigator.context().findRenderObject());
  QRectF anchor;
  if (box && overlay && box->hasSize()) anchor = QRectF(overlay->globalToLocal(box->localToGlobal(QPointF())), box->size());
  openLiveStatusRoute(control, anchor);
}

tk::WidgetRef _LiveStatusButtonState::build(tk::BuildContext& context) {
  const QList<LiveStatus> statuses = _watches.watch(context, liveStatusesProvider);
  if (statuses.isEmpty()) return tk::SizedBox::shrink();
  const LiveStatus first = statuses.first();
  // Counted over the whole list, although the icon and label come from the first status alone.
  const int counter = LiveStatusExt::attentionCount(statuses);
  const bool healthy = LiveStatusExt::isHealthy(first);
  // The control's own context: the anchor is the pressed control, not the box it swaps in.
  auto control = [this, first, counter, healthy](tk::BuildContext& c) -> tk::WidgetRef {
    // c is captured by reference, so press must not be called after the Builder's element is gone.
    auto press = [this, &c] { open(c); };
    if (!healthy) return tk::make<_LiveStatusPill>(first, counter, press);
    const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(c);
    auto button = tk::make<tavik::IconButton>(press, pillIconOf(c, first, kit::onSuccessContainer(s)));
    button->tooltip = AppLocalizations::of(c).liveStatus();
    // pillStyle reads the two colours and not the label, so the label stays empty.
    button->style = pillStyle(c, {kit::successContainer(s), kit::onSuccessContainer(s), {}});
    return button;
  };
  // The running core's button and each pill kind swap with the box's animation; a download's
  // progress keeps its pill.
  tk::KeyRef key = healthy ? tk::valueKey(int(CoreStatus::connected))
                           : tk::valueKey(QStringLiteral("pill:") + QString::number(int(liveStatusPillKindOf(first))));
  // The key belongs on the Builder because that is the box's direct child. A healthy core is keyed
  // by a number and a pill by text, so the two can't be taken for the same child.
  return tk::make<tavik::FadeScaleBox>(tk::make<tk::Builder>(control, key), tk::Alignment::centerRight());
}

// Without trailing text the pill is an icon button, with it a filled button that carries the text.
// The tooltip is the general live status text in both forms, while the announced label names the
// actual status.
tk::WidgetRef _LiveStatusPill::build(tk::BuildContext& context) const {
  const LivePillLook look = pillLookOf(context, status);
  const QString tip = AppLocalizations::of(context).liveStatus();
  const std::optional<QString> trailing = liveStatusPillTrailing(status, counter);
  const tk::WidgetRef icon = pillIconOf(context, status, look.content);
  if (!trailing) {
    auto button = tk::make<tavik::IconButton>(onPressed, icon);
    button->tooltip = tip;
    button->style = pillStyle(context, look);
    return pillAnnounced(look.label, onPressed, button);
  }
  // Equal digit widths keep the pill from changing width when one digit replaces another.
  tk::TextStyle figures;
  figures.tabularFigures = true;
  auto button = tk::make<tavik::FilledButton>(onPressed, tk::make<tk::Text>(*trailing, figures));
  button->icon = icon;
  button->style = pillStyle(context, look);
  return pillAnnounced(look.label + QStringLiteral(", ") + *trailing, onPressed, tk::make<tavik::Tooltip>(tip, button));
}

// For a side of 20 the stroke is 2.8 and the inset 2.4, which gives a circle of radius 7.6. Half
// the stroke lies outside that radius, so the ring ends at 9 of 10 and one unit stays free at the
// edge.
void _RingPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const double side = std::min(size.width(), size.height());
  const double stroke = 0.14 * side;
  const double inset = stroke / 2 + 1;
  const QRectF circle = QRectF(QPointF(0, 0), QSizeF(side, side)).adjusted(inset, inset, -inset, -inset);
  tk::Paint paint = tk::Paint::ofColor(color);
  paint.style = tk::PaintingStyle::stroke;
  paint.strokeWidth = stroke;
  paint.strokeCap = Qt::RoundCap;
  QColor faint = color;
  // Scales the colour's own alpha, so a half transparent colour gives a track of 0.15.
  faint.setAlphaF(color.alphaF() * 0.3);
  tk::Paint whole = paint;
  whole.color = faint;
  canvas.drawCircle(circle.center(), circle.width() / 2, whole);
  // At zero the track stands alone. A value of 0.25 sweeps -90 degrees and ends at three o'clock,
  // because Qt counts angles counterclockwise from there.
  const double v = std::clamp(value, 0.0, 1.0);
  if (v <= 0) return;
  QPainterPath arc;
  arc.arcMoveTo(circle, 90);
  arc.arcTo(circle, 90, -360 * v);  // clockwise from twelve o'clock
  canvas.drawPath(arc, paint);
}

bool _RingPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _RingPainter*>(&old);
  return !o || o->value != value || o->color != color;
}

}  // namespace ov
