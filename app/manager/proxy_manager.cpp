#include "app/manager/proxy_manager.h"

namespace ov {

std::unique_ptr<tk::StateBase> ProxyManager::createState() const { return std::make_unique<ProxyManagerState>(); }

}  // namespace ov
