#include "app/manager/theme_manager.h"

namespace ov {

std::unique_ptr<tk::StateBase> ThemeManager::createState() const { return std::make_unique<ThemeManagerState>(); }

}  // namespace ov
