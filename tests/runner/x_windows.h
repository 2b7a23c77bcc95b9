#pragma once

// The program's top-level windows on an X server, found by title, for the tests and the
// start-up benchmark.

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <utility>

namespace ovrunner::testing {

class XWindows final {
public:
  explicit XWindows(const std::string& display);
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const;

  // The largest top-level window of that title: Qt's 1x1 client leader carries the title too.
  xcb_window_t find(const std::string& title);
  // Its mapped state; none while there is no such window.
  std::optional<bool> mapped(const std::string& title);
  // The colour (0xRRGGBB) of one pixel of the window; none when it cannot be read.
  std::optional<uint32_t> pixel(xcb_window_t window, int x, int y);
  // The window's size; none when it cannot be read.
  std::optional<std::pair<int, int>> size(xcb_window_t window);
  // A press and release of the first mouse button at a point of the window, sent through the
  // server's input (XTest) as a user's click is.
  bool click(xcb_window_t window, int x, int y);
  // Asks the window to close, as a window manager's close button does.
  bool requestClose(const std::string& title);
  // Whether the server offers an extension ("GLX": OpenGL through the server's driver).
  bool hasExtension(const char* name);

private:
  xcb_atom_t atom(const char* name);
  xcb_connection_t* _c;
};

}  // namespace ovrunner::testing
