#include "app/manager/window_manager.h"

namespace ov {

std::unique_ptr<tk::StateBase> WindowManager::createState() const { return std::make_unique<WindowManagerState>(); }

}  // namespace ov
