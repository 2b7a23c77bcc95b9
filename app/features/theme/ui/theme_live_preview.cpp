/*
 * Runs a live miniature on two animation controllers, one for page changes and one for blends
 * between colour schemes. `build` watches the settings and starts a blend when the scheme changes;
 * a tap on the miniature's bar and a change of the tab animation both start a page move through
 * `select`. The two controllers are merged into `_frames`, whose ticks rebuild only the
 * `MiniScreen`, and each tick reads the pages, the progress and the blended scheme afresh from the
 * state.
 */
#include "app/features/theme/ui/theme_live_preview.h"

#include "app/features/theme/preview_moves.h"
#include "app/features/theme/ui/mini_screen.h"
#include "app/providers/config.h"
#include "app/providers/theme/theme_state.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/transitions.h"

#include <chrono>

namespace ov {

namespace {
using namespace std::chrono_literals;
constexpr tk::Duration kPreviewSchemeBlend = 300ms;
constexpr tk::Duration kPreviewBarFade = 300ms;

tk::CurveRef previewCurveOf(MiniMoveCurve curve) {
  return curve == MiniMoveCurve::easeInOut ? tk::Curves::easeInOut : tk::Curves::easeOut;
}
}  // namespace

std::unique_ptr<tk::StateBase> ThemeLivePreview::createState() const { return std::make_unique<_ThemeLivePreviewState>(); }

void _ThemeLivePreviewState::initState() {
  const MiniMoveTiming first = miniMoveTiming(TabAnimation::slide);
  // Both controllers start at 1.0, their finished end, so the first picture is at rest. The
  // duration and curve set here are starting values that `select` replaces before each move.
  _slide = std::make_shared<tk::AnimationController>(*this, std::chrono::milliseconds(first.durationMs), std::nullopt, 1.0);
  _slideCurve = previewCurveOf(first.curve);
  _schemeMotion = std::make_shared<tk::AnimationController>(*this, kPreviewSchemeBlend, std::nullopt, 1.0);
  // Built from raw pointers, so both controllers have to outlive it.
  _frames = tk::Listenable::merge({_slide.get(), _schemeMotion.get()});
}

void _ThemeLivePreviewState::dispose() {
  // The merged listenable goes before the controllers it points to, and the base class comes last
  // because the controllers were created on this state.
  _frames.reset();
  _slide.reset();
  _schemeMotion.reset();
  tk::State<ThemeLivePreview>::dispose();
}

double _ThemeLivePreviewState::progress() const {
  // Without a previous page there is no move to show, so the controller's value is ignored and the
  // page counts as fully arrived.
  if (!_previousPage) return 1;
  return _slideCurve->transform(_slide->value());
}

void _ThemeLivePreviewState::select(int page) {
  const MiniSelect move = miniSelect(_page, page);
  // Returns before anything is touched, so a move already under way runs on.
  if (!move.changes) return;
  const TabAnimation animation = StateScope::containerOf(context()).read(appSettingProvider).tabAnimation;
  const MiniMoveTiming timing = miniMoveTiming(animation);
  // The duration and the curve must be in place before `forward` starts the run that uses them.
  _slide->duration = std::chrono::milliseconds(timing.durationMs);
  _slideCurve = previewCurveOf(timing.curve);
  setState([&] {
    _previousPage = move.previousPage;
    _page = move.page;
  });
  const int selected = move.page;
  // A run cut short by a newer selection ends cancelled, and only the newer one clears.
  _slide->forward(0.0).then(_guard.bind([this, selected] {
    // Say page 1 and then page 2 are chosen quickly: if the first run's callback still arrives,
    // `selected` is 1 and `_page` is 2, so the previous page of the second move is kept.
    if (_page != selected) return;
    setState([&] { _previousPage.reset(); });
  }));
}

tk::WidgetRef _ThemeLivePreviewState::build(tk::BuildContext& context) {
  const Brightness brightness = _watches.watch(context, currentBrightnessProvider);
  const tavik::ColorScheme scheme = _watches.watch(context, genColorScheme(brightness));
  const bool floating = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.floatingNavigationBar; });
  const TabAnimation animation = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.tabAnimation; });
  // The miniature knows glass only as on or off, so every mode other than `none` looks the same
  // here.
  const bool glass = _watches.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.liquidGlass != LiquidGlassMode::none; });
  // Changing the tab animation plays a page move at once, so the new animation can be seen without
  // a tap. A notice without a previous value is ignored.
  _watches.listen(context, appSettingProvider, [this](const std::optional<AppSettingProps>& previous, const AppSettingProps& next) {
    if (previous && previous->tabAnimation != next.tabAnimation) select(miniPageAfterAnimationChange(_page));
  });

  // A new scheme blends from what is on screen now, so a change during a blend does not jump.
  if (!_scheme) {
    _scheme = _ColorSchemeTween{scheme, scheme};
  } else if (!(_scheme->to == scheme)) {
    // The colours on screen must be read before `forward(0.0)` sets the controller back to 0. A
    // blend cut at 0.5 then continues from its halfway colours towards the new scheme.
    _scheme = _ColorSchemeTween{_scheme->at(_schemeMotion->value()), scheme};
    _schemeMotion->forward(0.0);
  }

  // The bar flags are captured by value and also form the key, for example "10" for floating
  // without glass. A change of either flag therefore gives the switcher a new child to fade in,
  // while pages and colours change within the same child.
  auto screen = tk::make<tk::AnimatedBuilder>(
      _frames,
      [this, floating, glass, animation](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
        auto mini = tk::make<MiniScreen>(_scheme->at(_schemeMotion->value()), floating, glass, _page);
        mini->previousPage = _previousPage;
        mini->progress = progress();
        mini->tabAnimation = animation;
        mini->onSelect = [this](int page) { select(page); };
        return mini;
      },
      nullptr, tk::valueKey(QStringLiteral("%1%2").arg(int(floating)).arg(int(glass))));
  auto switcher = tk::make<tk::AnimatedSwitcher>(screen, kPreviewBarFade);
  // The height follows from the width at 17 to 9, so a width of 90 would give 170; as a double,
  // the width keeps any fraction.
  const double width = ThemeLivePreview::kWidth;
  // Its own layer: a frame of a change repaints the miniature alone, not the page around it.
  auto clipped = tk::make<tk::RepaintBoundary>(tk::make<tk::ClipShape>(tk::RenderClip::Kind::superellipse,
                                                                       tk::make<tk::SizedBox>(width, width * 17 / 9, switcher),
                                                                       tk::BorderRadius::circular(ThemeLivePreview::kRadius)));

  const tavik::SurfaceLevel level = tavik::SurfaceContext::raisedSurfaceLevel(context);
  auto band = tk::make<tavik::Surface>(
      tk::make<tk::Padding>(tk::EdgeInsets{0, ThemeLivePreview::kBandPadding, 0, ThemeLivePreview::kBandPadding},
                            tk::make<tk::Center>(clipped)));
  // The band takes its colour from the page's own scheme, not from the blended one drawn inside
  // the miniature.
  band->color = tavik::SurfaceLevelExt::colorOf(level, tavik::BuildContextExtension::colorScheme(context));
  band->shape = tavik::AppShape::all(ThemeLivePreview::kRadius);
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  return tk::make<tk::Padding>(insets.page(), tk::make<tavik::SurfaceScope>(level, band));
}

}  // namespace ov
