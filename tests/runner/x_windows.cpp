#include "runner/x_windows.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace ovrunner::testing {

XWindows::XWindows(const std::string& display) : _c(xcb_connect(display.c_str(), nullptr)) {}
XWindows::~XWindows() { xcb_disconnect(_c); }
bool XWindows::ok() const { return _c && !xcb_connection_has_error(_c); }

bool XWindows::hasExtension(const char* name) {
  auto* r = xcb_query_extension_reply(_c, xcb_query_extension(_c, uint16_t(std::strlen(name)), name), nullptr);
  const bool present = r && r->present;
  std::free(r);
  return present;
}

xcb_atom_t XWindows::atom(const char* name) {
  auto* r = xcb_intern_atom_reply(_c, xcb_intern_atom(_c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

xcb_window_t XWindows::find(const std::string& title) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
  auto* tree = xcb_query_tree_reply(_c, xcb_query_tree(_c, root), nullptr);
  xcb_window_t found = XCB_WINDOW_NONE;
  int area = 0;
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    auto* name = xcb_get_property_reply(
        _c, xcb_get_property(_c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)), size_t(xcb_get_property_value_length(name))) == title) {
      auto* g = xcb_get_geometry_reply(_c, xcb_get_geometry(_c, children[i]), nullptr);
      if (g && int(g->width) * g->height > area) {
        area = int(g->width) * g->height;
        found = children[i];
      }
      std::free(g);
    }
    std::free(name);
  }
  std::free(tree);
  return found;
}

std::optional<bool> XWindows::mapped(const std::string& title) {
  const xcb_window_t w = find(title);
  if (w == XCB_WINDOW_NONE) return std::nullopt;
  auto* attributes = xcb_get_window_attributes_reply(_c, xcb_get_window_attributes(_c, w), nullptr);
  if (!attributes) return std::nullopt;
  const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return viewable;
}

std::optional<uint32_t> XWindows::pixel(xcb_window_t window, int x, int y) {
  auto* image = xcb_get_image_reply(
      _c, xcb_get_image(_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
  if (!image) return std::nullopt;
  std::optional<uint32_t> colour;
  if (xcb_get_image_data_length(image) >= 3) {
    const uint8_t* p = xcb_get_image_data(image);  // blue, green, red on this server
    colour = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  std::free(image);
  return colour;
}

std::optional<std::pair<int, int>> XWindows::size(xcb_window_t window) {
  auto* g = xcb_get_geometry_reply(_c, xcb_get_geometry(_c, window), nullptr);
  if (!g) return std::nullopt;
  const std::pair<int, int> out{g->width, g->height};
  std::free(g);
  return out;
}

bool XWindows::click(xcb_window_t window, int x, int y) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
  auto* at = xcb_translate_coordinates_reply(_c, xcb_translate_coordinates(_c, window, root, int16_t(x), int16_t(y)), nullptr);
  if (!at) return false;
  const int16_t rx = at->dst_x, ry = at->dst_y;
  std::free(at);
  xcb_test_fake_input(_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, rx, ry, 0);
  xcb_test_fake_input(_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(_c);
  return true;
}

bool XWindows::requestClose(const std::string& title) {
  const xcb_window_t w = find(title);
  if (w == XCB_WINDOW_NONE) return false;
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = w;
  e.type = atom("WM_PROTOCOLS");
  e.data.data32[0] = atom("WM_DELETE_WINDOW");
  e.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(_c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  xcb_flush(_c);
  return true;
}

}  // namespace ovrunner::testing
