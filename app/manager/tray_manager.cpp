#include "app/manager/tray_manager.h"

namespace ov {

std::unique_ptr<tk::StateBase> TrayManager::createState() const { return std::make_unique<TrayManagerState>(); }

}  // namespace ov
