#include "app/manager/connectivity_manager.h"

namespace ov {

std::unique_ptr<tk::StateBase> ConnectivityManager::createState() const {
  return std::make_unique<ConnectivityManagerState>();
}

}  // namespace ov
