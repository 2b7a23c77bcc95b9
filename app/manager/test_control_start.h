#pragma once

// The end-to-end tests' control of the running program (test_control.h). Only test builds
// compile it in (the build option OV_TEST_CONTROL); elsewhere the start below does nothing, so a
// packaged program never reads the control's variable.

#include <QObject>

#include <functional>
#include <memory>

namespace ov {

class DesktopStart;

// The control, listening, when this build has it and its variable names a usable path; else
// null. `quit` starts the program's exit once the reply to "quit" is written.
std::unique_ptr<QObject> startTestControl(DesktopStart& bootstrap, std::function<void()> quit);

}  // namespace ov
