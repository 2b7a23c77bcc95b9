/*
 * Works out display values from a colour scheme, a view mode or the widgets around the caller. The
 * context lookups made through dependOnInheritedWidgetOfExactType register a dependency, so the
 * caller is built again when the inherited value changes. AppViewScope's state feeds the watched
 * view size and mobile flag into the kit's scope and places _AppMediaQuery beneath it, which hands
 * the child on under adjusted media data where needed.
 */
#include "app/common/ui/small_pieces.h"

#include "app/common/ui/state_scope.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

QColor DelayColorScheme::delayColor(const tavik::ColorScheme& scheme, int delayMs) {
  // Tested first, because a negative delay would also pass the test below 600. So -1 gives error,
  // 599 success and 600 warning.
  if (delayMs < 0) return scheme.error;
  return delayMs < 600 ? tavik::ColorSchemeExtension::success(scheme) : tavik::ColorSchemeExtension::warning(scheme);
}

double cardSpacingOf(tk::BuildContext& context, ViewMode mode) {
  const double base = mode == ViewMode::mobile ? 8 : mode == ViewMode::laptop ? 12 : 16;
  return tavik::AdaptiveSizeExt::mAp(base, context);
}

double systemTextScaleOf(tk::BuildContext& context) {
  if (const auto* platform = context.dependOnInheritedWidgetOfExactType<tavik::PlatformTextScale>()) return platform->factor;
  return tk::MediaQuery::textScalerOf(context).factor;
}

std::optional<qint64> ProfileIdProvider::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ProfileIdProvider>();
  return scope ? std::optional<qint64>(scope->profileId) : std::nullopt;
}

namespace {

class AppViewScopeState final : public tk::State<AppViewScope> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const bool mobile = _watches.watch(context, isMobileViewProvider);
    const QSizeF size = _watches.watch(context, viewSizeProvider);
    // Read only for its subscription: the value is dropped, but a change of it runs this build
    // again.
    _watches.watch(context, versionProvider);
    return tk::make<tavik::ViewScope>(size, mobile, QSizeF(0, 0), tk::make<_AppMediaQuery>(widget().child));
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> AppViewScope::createState() const { return std::make_unique<AppViewScopeState>(); }

tk::WidgetRef _AppMediaQuery::build(tk::BuildContext& context) const {
  const tk::MediaQueryData* data = tk::MediaQuery::maybeOf(context);
  // At a height of 800 the limit is 240: a top padding of 100 passes the child through untouched,
  // one of 300 goes on to be replaced by 20. Without media data there is nothing to adjust.
  if (!data || data->padding.top <= data->size.height() * 0.3) return child;
  tk::MediaQueryData adjusted = *data;
  adjusted.padding.top = 20;
  return tk::make<tk::MediaQuery>(adjusted, child);
}

void _ImmediatePanGestureRecognizer::addAllowedPointer(const tk::PointerEvent& down) {
  // The base class takes the pointer first; only then is the gesture accepted, without waiting for
  // any movement.
  tk::DragGestureRecognizer::addAllowedPointer(down);
  resolve(tk::GestureDisposition::accepted);
}

}  // namespace ov
