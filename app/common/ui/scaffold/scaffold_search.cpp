/*
 * Lays out the search inside a bar, draws the removable filter chips and runs the search docked at
 * a page's foot. The bar part is plain arithmetic on widths and edges. In the docked part, focus
 * and text changes both reach follow(), which drives one progress value between 0 and 1; each
 * change of that value places the field's end and the cancel button anew around the same field
 * widget. Typed text leaves through onSearch and a press on cancel through onCancel.
 */
#include "app/common/ui/scaffold/scaffold_search.h"

#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/common/ui/scaffold/search_motion.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/l10n/l10n.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/dock/dock_lens.h"
#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/goo/goo_surface.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>

namespace ov {

_BarSearch _BarSearch::of(double width, double height, double startEdge, double endEdge, double e, double rowWidth,
                          bool compact) {
  // The rectangles are centred in the bottom 72 pixels of the stack: with e = 48 the top is height
  // − 60, which leaves 12 above and 12 below.
  const double top = height - (72 + e) / 2;
  const double c = width - endEdge;
  const double r = rowWidth > 0 ? rowWidth + 12 : 0;
  double h = startEdge + r;
  // A wide bar caps the field at kMaxWideField by moving its start toward the end: c = 984 and
  // startEdge = 16 without actions give a field from 704 to 984. A compact bar lets the field
  // start right after the actions.
  if (!compact) h = std::max(h, c - kMaxWideField);
  const double fieldEnd = compact ? c - e - 12 : c;
  // In a bar too narrow for its actions the end is moved up to the start, so the field gets width
  // 0 and not a negative one.
  const double g = std::max(fieldEnd, h);
  _BarSearch s;
  s.field = QRectF(h, top, g - h, e);
  // Measured back from the field's start, so the actions stay 12 before the field even when a wide
  // bar moves it.
  s.row = QRectF(h - r, top, rowWidth, e);
  // In a compact bar this square begins 12 after the field; in a wide one, where the field runs to
  // c, it covers the field's last e pixels.
  s.cancel = QRectF(c - e, top, e, e);
  s.resting = QRectF(fieldEnd - e, top, e, e);
  return s;
}

// A joined pair counts as two buttons but one item: 3 buttons in 2 items at extent 48 take 144 + 8
// = 152. The max keeps an empty row at 0 instead of −8.
double barSearchRowWidth(int buttons, int items, double extent) { return buttons * extent + std::max(items - 1, 0) * 8.0; }

// The button stays invisible for the first half of the way, is half shown at 0.7 and full from
// 0.9; the clamp also takes in a spring that overshoots.
double dockedCancelShownAt(double v) { return std::clamp((v - 0.5) / 0.4, 0.0, 1.0); }

tk::WidgetRef _KeywordStrip::build(tk::BuildContext& context) const {
  const double inset = tavik::ListInsets::of(context).inner;
  const double height = tavik::TonalButtonSizeExt::extentOf(tavik::TonalButtonSize::section);
  // The chip limit needs the strip's real width, known only at layout. Inside the sideways scroll
  // view the width is unbounded, so the limit is taken out here. The keywords are copied into the
  // builder because it runs after build().
  auto strip = tk::make<tk::LayoutBuilder>([keywords = keywords, inset, height](tk::BuildContext&, const tk::BoxConstraints& c) {
    const double maxChip = std::max(0.0, c.maxWidth - 2 * inset);
    std::vector<tk::WidgetRef> chips;
    for (const ScaffoldKeyword& k : keywords) {
      if (!chips.empty()) chips.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
      auto chip = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, maxChip, 0, tk::kInfinity),
                                               tk::make<tavik::Chip>(k.label, k.onRemove));
      // Keyed by filter and not by position, so removing one chip leaves the others matched to
      // their own elements.
      chips.push_back(tk::make<tk::KeyedSubtree>(chip, tk::valueKey(k.filter)));
    }
    auto row = tk::make<tk::Row>(std::move(chips));
    row->mainAxisSize = tk::MainAxisSize::min;
    // The inset is inside the scroll view: the first and last chips rest at the inset, yet chips
    // can scroll through to the strip's edges.
    auto scroll = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tk::EdgeInsets{inset, 0, inset, 0}, row), nullptr,
                                                      nullptr, tk::AxisDirection::right);
    return tk::make<tk::SizedBox>(std::nullopt, height, scroll);
  });
  return tk::make<tk::Padding>(tk::EdgeInsets{0, 4, 0, 16}, strip);
}

namespace {

class _DockedSearchState final : public tk::State<_DockedSearch> {
 public:
  void initState() override {
    _active = active();
    // Starting at the end value shows a search that already holds text with its cancel button in
    // place, without an entrance. The controller is unbounded so that the spring curve can pass 1.
    _progress = tk::AnimationController::unbounded(*this, _active ? 1.0 : 0.0);
    _listen = [this] { follow(); };
    _focusId = widget().focus->addListener(_listen);
    _textId = widget().controller->addListener(_listen);
  }
  void dispose() override {
    // The listener captures this state, so it must be gone before the state is. Focus node and
    // controller are raw pointers owned by the caller and must still be alive here.
    widget().focus->removeListener(_focusId);
    widget().controller->removeListener(_textId);
    _progress->stop();
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const bool dark = scheme.brightness == tk::Brightness::dark;
    const QColor fill = tavik::SurfaceLevelExt::colorOf(dark ? tavik::SurfaceLevel::block : tavik::SurfaceLevel::card, scheme);
    const QString cancel = AppLocalizations::of(context).cancel();
    auto field = tk::make<tavik::SearchField>(widget().controller, searchGlyph());
    field->focusNode = widget().focus;
    field->autofocus = widget().autofocus;
    field->height = 48;
    field->onChanged = widget().onSearch;
    // The field is a pane of the surface, and so is the cancel button's background: the two
    // flow together as the button comes out of the field's end.
    tk::WidgetRef fieldBox = tk::make<tavik::ElasticPress>(tk::make<tavik::GooPane>(field));
    auto self = this;
    auto content = tk::make<tk::AnimatedBuilder>(_progress, [self, fieldBox, cancel](tk::BuildContext&, const tk::WidgetRef&) {
      const double v = self->_progress->value();
      const bool on = self->active();
      auto fieldArea = tk::make<tk::Positioned>(fieldBox);
      fieldArea->left = 0;
      fieldArea->top = 0;
      fieldArea->bottom = 0;
      // At v = 1 the field gives up 60 pixels: 48 for the button and 12 between them. Overshoot
      // may take a little more, but a negative v must not push the field past the surface.
      fieldArea->right = 60 * std::max(v, 0.0);
      tavik::IconButtonData data;
      data.glyph = crossGlyph();
      data.tooltip = cancel;
      // The widget is looked up at the press, so the current onCancel runs. The button leaves only
      // once the text is empty and the focus is gone.
      data.onPressed = tavik::ActionRef([self] { self->widget().onCancel(); });
      tk::WidgetRef button = tk::make<tavik::TonalButtonTheme>(false, false, tavik::TonalButtonSize::docked,
                                                               tk::make<tavik::AppBarActionButton>(data));
      QTransform moved;
      // Scaling is about the left centre and the shift is applied after it, unscaled. At v = 0.5
      // the button is 24 wide and starts 12 into its slot, overlapping the field's end by 6; at v
      // = 0 it has no size and lies inside the field.
      moved.translate(24 * (1 - v), 0);
      moved.scale(std::max(v, 0.0), std::max(v, 0.0));
      button = tk::make<tk::Transform>(moved, button, tk::Alignment::centerLeft());
      button = tk::make<tk::Opacity>(dockedCancelShownAt(v), button);
      // The button stops taking presses, focus and semantics as soon as the search is inactive,
      // while it may still be fading out.
      if (!on) button = tk::make<tk::IgnorePointer>(true, tk::make<tk::ExcludeSemantics>(tk::make<tk::ExcludeFocus>(button)));
      auto cancelArea = tk::make<tk::Positioned>(tk::make<tk::SizedBox>(48.0, 48.0, button));
      cancelArea->right = 0;
      cancelArea->top = 0;
      auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{fieldArea, cancelArea});
      stack->clipBehavior = tk::Clip::none;
      return tk::make<tk::SizedBox>(std::nullopt, 48.0, stack);
    });
    const bool glass = tavik::LiquidGlassScope::of(context);
    auto surface = tk::make<tavik::GooSurface>(glass ? std::optional(tavik::LiquidGlassStyle::pill(scheme)) : std::nullopt, fill,
                                               content);
    if (!glass) surface->shadows = tavik::dockShadows(scheme);
    const double bottomSafe = tk::MediaQuery::paddingOf(context).bottom;
    return tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 16 + bottomSafe}, surface);
  }

 private:
  bool active() const { return widget().focus->hasFocus() || !widget().controller->text().isEmpty(); }
  // The text notifies on every edit and the node on every focus move; only a change of
  // whether the search is active moves the cancel button.
  void follow() {
    // Typing in a focused field changes nothing here, so a running animation is not restarted on
    // each letter.
    if (!mounted() || active() == _active) return;
    _active = active();
    const double target = _active ? 1.0 : 0.0;
    const tk::Duration duration = tavik::BuildContextExtension::motionDuration(context(), std::chrono::milliseconds(450));
    // The search spring as a curve over 450 ms (time scale 0.45).
    static const tk::CurveRef curve = std::make_shared<tavik::SpringCurve>(searchSpring(), 0.45);
    // Runs from the present value, so a change halfway turns back from where the button is.
    _progress->animateTo(target, duration, curve);
    setState();
  }
  std::shared_ptr<tk::AnimationController> _progress;
  std::function<void()> _listen;
  tk::ListenerId _focusId = 0, _textId = 0;
  bool _active = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> _DockedSearch::createState() const { return std::make_unique<_DockedSearchState>(); }

}  // namespace ov
