#include "app/enum/platform.h"

namespace ov {

SupportPlatform currentPlatform() { return SupportPlatform::Windows; }

}  // namespace ov
