#pragma once

#include <QString>

#include <chrono>

namespace ov {

// Height of the app's own window header (title strip) on the desktop, in logical pixels.
inline constexpr double kHeaderHeight = 32.0;

// Name of the pipe on which the core talks to the UI program: "\\.\pipe\HarbexCore_" and 32
// lower-case hex digits, fixed for the life of the process and fresh on every run. On Linux
// the pipe is a local socket whose path is derived from this name.
const QString& windowsPipeName();

// Time the UI program allows a core call that carries a time budget of its own:
// ms × budgetFactor milliseconds plus 5 seconds.
std::chrono::milliseconds coreGuardFor(qint64 ms, int budgetFactor = 2);

}  // namespace ov
