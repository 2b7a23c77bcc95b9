#pragma once

// Moves two facts of the running window into the app state after a frame, never during a build
// or a layout: the platform's light or dark brightness and the size of the view.

#include <QSizeF>

#include <functional>

#include "app/models/system_ui_overlay_style.h"
#include "app/providers/actions/action.h"

namespace ov {

// The platform's current brightness; the start-up overrides it with the window's reading.
extern const Provider<std::function<Brightness()>> platformBrightnessReaderProvider;

class ThemeAction final : public Action {
 public:
  using Action::Action;

  // After the next frame (a frame is asked for) or, while no frames are produced, on the next
  // turn of the loop: stores the brightness the platform has then.
  void updateBrightness();
  // After the frame being built (none is asked for) stores `size`, so the last size given
  // within a frame wins.
  void updateViewSize(QSizeF size);
};

extern const ActionProvider<ThemeAction> themeActionProvider;

}  // namespace ov
