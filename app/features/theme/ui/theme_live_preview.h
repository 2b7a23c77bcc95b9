#pragma once

// The theme page's live miniature: the app in the current scheme, bar style, glass and tab
// animation, in a raised band. Scheme changes blend over 300 ms, bar and glass changes
// cross-fade over 300 ms, a tap on a quarter of the bar changes the page with the app's tab
// animation, and a change of that setting moves to the next page so it is seen at once.

#include <memory>
#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ThemeLivePreview final : public tk::StatefulWidget {
 public:
  explicit ThemeLivePreview(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  static constexpr double kWidth = 168;  // the miniature's, at 9 : 17 (width : height)
  static constexpr double kRadius = 28;  // the band's and the miniature's corners
  static constexpr double kBandPadding = 24;  // above and below the miniature
};

// Blends two schemes role by role; `from` is what was shown when `to` arrived.
struct _ColorSchemeTween {
  tavik::ColorScheme from, to;
  tavik::ColorScheme at(double t) const { return tavik::ColorScheme::lerp(from, to, t); }
};

class _ThemeLivePreviewState final : public tk::State<ThemeLivePreview> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  int page() const { return _page; }
  std::optional<int> previousPage() const { return _previousPage; }
  // The change's progress after its curve (1 when none runs).
  double progress() const;
  // Selects a page with the app's tab animation; nothing when it is the current one.
  void select(int page);

 private:
  tk::AnimationControllerRef _slide;  // the page change, 300 ms at first
  tk::CurveRef _slideCurve;           // ease-out at first
  int _page = 0;
  std::optional<int> _previousPage;
  tk::AnimationControllerRef _schemeMotion;  // 300 ms, linear
  std::optional<_ColorSchemeTween> _scheme;
  std::shared_ptr<tk::Listenable> _frames;  // either motion
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
