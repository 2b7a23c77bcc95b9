#include "app/manager/hot_key_manager.h"

namespace ov {

std::unique_ptr<tk::StateBase> HotKeyManager::createState() const { return std::make_unique<HotKeyManagerState>(); }

}  // namespace ov
