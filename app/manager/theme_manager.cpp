/*
 * Publishes the content's laid-out size to viewSizeProvider and bounds its top insets. build wraps
 * the inherited child in a LayoutBuilder whose callback schedules reportSize, and puts capped
 * media data above it.
 */
#include "app/manager/theme_manager.h"

#include "app/common/function.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace ov {

namespace {

constexpr double kMaxTopInsetShare = 0.3;
constexpr double kCappedTopInset = 20;

}  // namespace

tk::MediaQueryData cappedMediaData(tk::MediaQueryData data) {
  // For a height of 800 the limit is 240: an inset of 300 becomes 20, one of 240 stays.
  const double limit = kMaxTopInsetShare * data.size.height();
  if (data.padding.top > limit) data.padding.top = kCappedTopInset;
  if (data.viewPadding.top > limit) data.viewPadding.top = kCappedTopInset;
  return data;
}

std::unique_ptr<tk::StateBase> ThemeManager::createState() const { return std::make_unique<ThemeManagerState>(); }

tk::WidgetRef ThemeManagerState::build(tk::BuildContext& context) {
  tk::WidgetRef child = ManagerState::build(context);
  const tk::MediaQueryData* media = tk::MediaQuery::maybeOf(context);
  tk::WidgetRef laidOut = tk::make<tk::LayoutBuilder>(
      [this, child, token = aliveToken()](tk::BuildContext&, const tk::BoxConstraints& constraints) -> tk::WidgetRef {
        const QSizeF size(constraints.maxWidth, constraints.maxHeight);
        // Recorded after the frame: a state change during layout would rebuild mid-frame.
        runAfterFrame([this, size, token] {
          // The state may be gone once the frame has ended.
          if (alive(token)) reportSize(size);
        });
        return tk::make<tk::RepaintBoundary>(child);
      });
  // Without media data above there is nothing to cap.
  if (!media) return laidOut;
  return tk::make<tk::MediaQuery>(cappedMediaData(*media), laidOut);
}

void ThemeManagerState::reportSize(QSizeF size) {
  // Writes only a changed size, so listeners are not notified after every layout.
  if (container().read(viewSizeProvider) != size) container().notifier(viewSizeProvider).setValue(size);
}

}  // namespace ov
