#include "app/manager/locale_manager.h"

namespace ov {

std::unique_ptr<tk::StateBase> LocaleManager::createState() const { return std::make_unique<LocaleManagerState>(); }

}  // namespace ov
