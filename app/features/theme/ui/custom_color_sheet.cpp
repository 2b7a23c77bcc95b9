/*
 * Edits one colour held in a shared notifier: the palette gets that notifier, the hexadecimal
 * field writes typed colours to it, and the preview is rebuilt from it. The preview turns the
 * colour into a light and a dark scheme and draws a miniature in each. Confirming goes in two
 * steps that must stay in order: the value is stored and the sheet popped, then dispose queues the
 * callback with the stored value. A sheet closed without a stored value queues nothing.
 */
#include "app/features/theme/ui/custom_color_sheet.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/hex_color_field.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/form_row.h"
#include "app/features/theme/ui/mini_screen.h"
#include "app/providers/config.h"
#include "app/providers/theme/theme_state.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/builders.h"

namespace ov {

namespace {

// A miniature drawn at 96 by 128 and shown at 72 by 96 with rounded corners.
tk::WidgetRef sheetMiniature(tavik::ColorScheme scheme, bool floating, bool glass) {
  using P = _CustomColorPreview;
  // 96 by 128 and 72 by 96 are both 3:4, so the contain fit scales evenly by 0.75 and leaves no
  // empty bands. Page 0 is shown, and without a select callback the miniature adds no tap areas.
  auto drawn = tk::make<tk::SizedBox>(P::kDrawnWidth, P::kDrawnHeight, tk::make<MiniScreen>(std::move(scheme), floating, glass, 0));
  auto fitted = tk::make<tk::FittedBox>(tk::BoxFit::contain, drawn);
  auto shown = tk::make<tk::SizedBox>(P::kShownWidth, P::kShownHeight, fitted);
  return tk::make<tk::ExcludeSemantics>(
      tk::make<tk::ClipShape>(tk::RenderClip::Kind::superellipse, shown, tk::BorderRadius::circular(P::kScreenRadius)));
}

}  // namespace

std::unique_ptr<tk::StateBase> _CustomColorSheet::createState() const { return std::make_unique<_CustomColorSheetState>(); }

void _CustomColorSheetState::initState() {
  // Narrows the 64-bit value to its low 32 bits. fromRgba keeps the alpha byte, which the plain
  // QColor constructor from a QRgb would replace with opaque.
  _controller = std::make_shared<tk::ValueNotifier<QColor>>(QColor::fromRgba(QRgb(widget().color)));
}

void _CustomColorSheetState::dispose() {
  // The sheet is gone once its closing transition is over: the colour goes over now, after
  // this frame, so that what it changes rebuilds outside the tree's teardown.
  if (_confirmed && widget().onConfirm)
    tk::Scheduler::instance().scheduleMicrotask([onConfirm = widget().onConfirm, value = *_confirmed] { onConfirm(value); });
  // The queued task holds its own copies of the callback and the value, so it needs neither this
  // state nor the notifier.
  _controller.reset();
}

void _CustomColorSheetState::_confirm() {
  // A second press while the sheet is still closing stops here; otherwise it would pop again and
  // could take away the page underneath.
  if (_confirmed) return;
  // Stored before the pop because dispose reads it. rgba() is unsigned, so the widened value is
  // never negative: opaque red, 0xFFFF0000, becomes 4294901760.
  _confirmed = qint64(_controller->value().rgba());
  tavik::BuildContextExtension::safeNestedPop(context());
}

tk::WidgetRef _CustomColorSheetState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  ColorHolder color = _controller;
  auto preview = tk::make<tk::ValueListenableBuilder<QColor>>(
      color, [color](tk::BuildContext&, const QColor& value, const tk::WidgetRef&) -> tk::WidgetRef {
        // A typed colour goes into the notifier, which notifies this builder, so the preview
        // follows without the whole sheet being built again.
        return tk::make<_CustomColorPreview>(value, [color](QColor typed) { color->setValue(typed); });
      });
  const std::vector<tk::WidgetRef> items{preview, tk::make<tk::SizedBox>(std::nullopt, 16.0), tk::make<Palette>(color)};
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  const double top = contentTopPadding(context);
  const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
  auto list = tk::make<tk::ListView>(
      [items, insets, top, bottom](tk::BuildContext&, int i) -> tk::WidgetRef {
        // The page's top and bottom space belongs to the end items and so scrolls with them: of
        // the three items, index 0 gets the top, index 2 the bottom and index 1 neither.
        const bool first = i == 0, last = i + 1 == int(items.size());
        return tk::make<tk::Padding>(insets.page(first ? top : 0, last ? bottom : 0), items[size_t(i)]);
      },
      int(items.size()));
  auto scaffold = tk::make<Scaffold>(list);
  scaffold->title = t.customColor();
  tavik::IconButtonData confirm;
  confirm.glyph = checkGlyph();
  confirm.tooltip = t.confirm();
  confirm.onPressed = tavik::ActionRef([this] { _confirm(); });
  scaffold->confirmAction = confirm;
  return scaffold;
}

std::unique_ptr<tk::StateBase> _CustomColorPreview::createState() const { return std::make_unique<_CustomColorPreviewState>(); }

tk::WidgetRef _CustomColorPreviewState::build(tk::BuildContext& context) {
  const _CustomColorPreview& w = widget();
  const qint64 seed = qint64(w.color.rgba());
  const bool floating = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.floatingNavigationBar; });
  // The miniature draws glass only on a floating bar, so with an attached bar this flag changes
  // nothing visible.
  const bool glass = _watches.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.liquidGlass != LiquidGlassMode::none; });
  // Both brightnesses come from the same seed, whichever one the app itself is in.
  const tavik::ColorScheme light = _watches.watch(context, genColorScheme(Brightness::light, seed));
  const tavik::ColorScheme dark = _watches.watch(context, genColorScheme(Brightness::dark, seed));
  using P = _CustomColorPreview;
  // The miniatures and gaps take 72 + 12 + 72 + 12 = 168 of the width; the field expands into what
  // is left.
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      sheetMiniature(light, floating, glass),
      tk::make<tk::SizedBox>(P::kGap, std::nullopt),
      sheetMiniature(dark, floating, glass),
      tk::make<tk::SizedBox>(P::kGap, std::nullopt),
      tk::make<tk::Expanded>(tk::make<HexColorField>(w.color, w.onChanged)),
  });
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  // One level serves both the panel's colour and the scope around it, so the two can't disagree.
  const tavik::SurfaceLevel level = tavik::SurfaceContext::raisedSurfaceLevel(context);
  auto panel = tk::make<tavik::Surface>(tk::make<tk::Padding>(tk::EdgeInsets::all(tavik::ListInsets::of(context).inner), row));
  panel->color = tavik::SurfaceLevelExt::colorOf(level, tavik::BuildContextExtension::colorScheme(context));
  panel->shape = tavik::AppShape::all(P::kRadius);
  return tk::make<tavik::SurfaceScope>(level, panel);
}

void showCustomColorSheet(tk::BuildContext& context, qint64 color, std::function<void(qint64)> onConfirm) {
  auto sheet = tk::make<_CustomColorSheet>(color, std::move(onConfirm));
  // The builder returns the same widget instance however often it runs. The sheet's bool result is
  // not used; the colour travels through onConfirm.
  showNestedSheet<bool>(context, [sheet](tk::BuildContext&) -> tk::WidgetRef { return sheet; }, {0.9});
}

}  // namespace ov
