#pragma once

// The library's window, tray, hot-key and script operations, installed into the operation
// table by the shared library.

namespace ovplat::native::gui {

// Installs the hook once; later calls do nothing.
void installQtGuiOperations();

}  // namespace ovplat::native::gui
