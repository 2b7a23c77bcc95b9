#include "app/enum/platform.h"

#include <QtGlobal>

namespace ov {

SupportPlatform currentPlatform() { return SupportPlatform::Windows; }

SupportPlatform hostPlatform() {
#if defined(Q_OS_WIN)
  return SupportPlatform::Windows;
#elif defined(Q_OS_ANDROID)
  return SupportPlatform::Android;
#elif defined(Q_OS_MACOS)
  return SupportPlatform::MacOS;
#else
  return SupportPlatform::Linux;
#endif
}

}  // namespace ov
