/*
 * Builds the start state from the field defaults and the two values passed in.
 */
#include "app/models/app.h"

namespace ov {

AppState AppState::initial(Brightness brightness, qint64 osVersion) {
  AppState state;
  state.brightness = brightness;
  state.osVersion = osVersion;
  return state;
}

}  // namespace ov
