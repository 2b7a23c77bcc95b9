#pragma once

// The Qt side of the library runs its window and tray work on the thread of the program's
// GUI application object; replies and stream items go back through the host's posting.

#include <functional>

namespace ovplat::native::gui {

// True when the process runs a Qt GUI application (QGuiApplication or a subclass).
bool hasGuiApplication();
// Queues `job` on the GUI thread; false (and `job` dropped) without a GUI application.
bool postToGuiThread(std::function<void()> job);
// Runs `job` on the GUI thread and waits for it (at once when called there); false without a
// GUI application.
bool runOnGuiThread(const std::function<void()>& job);

}  // namespace ovplat::native::gui
