#include "app/features/theme/ui/theme_live_preview.h"

#include "app/features/theme/preview_moves.h"
#include "app/features/theme/ui/mini_screen.h"
#include "app/providers/config.h"
#include "app/providers/theme/theme_state.h"
#include "toolkit/widgets/basic.h"

namespace ov {

std::unique_ptr<tk::StateBase> ThemeLivePreview::createState() const { return std::make_unique<_ThemeLivePreviewState>(); }

void _ThemeLivePreviewState::initState() {
  _slide = std::make_shared<tk::AnimationController>(*this, tk::Duration(std::chrono::milliseconds(300)));
  _slideCurve = tk::Curves::easeOut;
}

void _ThemeLivePreviewState::dispose() {
  _slide.reset();
  tk::State<ThemeLivePreview>::dispose();
}

void _ThemeLivePreviewState::select(int page) {
  const MiniSelect move = miniSelect(_page, page);
  if (!move.changes) return;
  setState([&] {
    _previousPage = move.previousPage;
    _page = move.page;
  });
}

tk::WidgetRef _ThemeLivePreviewState::build(tk::BuildContext& context) {
  const Brightness brightness = _watches.watch(context, currentBrightnessProvider);
  const tavik::ColorScheme scheme = _watches.watch(context, genColorScheme(brightness));
  const bool floating = _watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.floatingNavigationBar; });
  const bool glass = _watches.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.liquidGlass != LiquidGlassMode::none; });
  auto screen = tk::make<MiniScreen>(scheme, floating, glass, _page);
  screen->onSelect = [this](int page) { select(page); };
  return tk::make<tk::Center>(tk::make<tk::SizedBox>(ThemeLivePreview::kWidth, ThemeLivePreview::kWidth * 17 / 9, screen));
}

}  // namespace ov
