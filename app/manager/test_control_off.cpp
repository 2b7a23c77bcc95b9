/*
 * Gives builds without the test control a start returning null.
 */
#include "app/manager/test_control_start.h"

namespace ov {

std::unique_ptr<QObject> startTestControl(DesktopStart&, std::function<void()>) { return nullptr; }

}  // namespace ov
