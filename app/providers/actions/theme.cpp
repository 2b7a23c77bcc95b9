/*
 * Writes the window's brightness and size into the app state through callbacks that run later.
 * Each callback compares with the stored value first and writes only a difference.
 */
#include "app/providers/actions/theme.h"

#include "app/common/exception.h"
#include "app/common/function.h"
#include "app/providers/app_state.h"

namespace ov {

const Provider<std::function<Brightness()>> platformBrightnessReaderProvider(
    "platformBrightnessReaderProvider",
    [](Ref&) -> std::function<Brightness()> { throwMustBeOverridden(QStringLiteral("platformBrightnessReaderProvider")); },
    Lifetime::keepAlive);

const ActionProvider<ThemeAction> themeActionProvider = actionProvider<ThemeAction>("themeActionProvider");

void ThemeAction::updateBrightness() {
  runAfterFrame([this] {
    // Read inside the callback, so a change between the request and the frame is picked up.
    const Brightness now = container().read(platformBrightnessReaderProvider)();
    auto& brightness = container().notifier(systemBrightnessProvider);
    if (brightness.value() != now) brightness.setValue(now);
  });
}

void ThemeAction::updateViewSize(QSizeF size) {
  auto write = [this, size] {
    auto& viewSize = container().notifier(viewSizeProvider);
    if (viewSize.value() != size) viewSize.setValue(size);
  };
  // The frame source takes the callback without a frame being requested; without a source
  // runAfterFrame does the waiting.
  if (FrameSource* frames = frameSource())
    frames->addPostFrameCallback(std::move(write));
  else
    runAfterFrame(std::move(write));
}

}  // namespace ov
