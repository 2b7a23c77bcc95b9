#include "platform/native/gui/hot_keys.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/native/gui/hid_keysyms.h"
#include "platform/native/wire.h"

namespace ovplat::native::gui {

namespace {

constexpr uint16_t kShift = XCB_MOD_MASK_SHIFT, kLock = XCB_MOD_MASK_LOCK, kControl = XCB_MOD_MASK_CONTROL,
                   kAlt = XCB_MOD_MASK_1, kNumLock = XCB_MOD_MASK_2, kMeta = XCB_MOD_MASK_4;
constexpr uint16_t kRelevant = kShift | kLock | kControl | kAlt | kMeta;

std::string hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%x", v);
  return buffer;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

HotKeyService::Options HotKeyService::sessionOptions() {
  Options o;
  o.wayland = env("XDG_SESSION_TYPE") == "wayland" || (!env("WAYLAND_DISPLAY").empty() && env("DISPLAY").empty());
  return o;
}

HotKeyService& HotKeyService::instance() {
  static HotKeyService service(sessionOptions());
  return service;
}

HotKeyService::HotKeyService(Options options) : _options(std::move(options)) {}

HotKeyService::~HotKeyService() { shutdown(); }

bool HotKeyService::connect(std::string& error) {
  if (_connection) return true;
  const char* name = _options.display.empty() ? nullptr : _options.display.c_str();
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(name, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    const std::string shown = name ? name : env("DISPLAY");
    error = "cannot reach the X display \"" + shown + "\" for global hot keys";
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem || pipe(_wake) != 0) {
    xcb_disconnect(c);
    error = "the X display has no screen for global hot keys";
    return false;
  }
  _connection = c;
  _root = it.data->root;
  _symbols = xcb_key_symbols_alloc(c);
  _reader = std::thread([this] { readEvents(); });
  return true;
}

void HotKeyService::ungrabAll() {
  for (const Grab& g : _grabs)
    for (uint16_t extra : {uint16_t(0), kLock, kNumLock, uint16_t(kLock | kNumLock)})
      if (!(g.modifiers & kLock) || !(extra & kLock)) xcb_ungrab_key(_connection, g.keycode, _root, uint16_t(g.modifiers | extra));
  _grabs.clear();
}

std::optional<std::vector<HotKeyFailure>> HotKeyService::set(const std::vector<HotKeySpec>& specs, std::string& error) {
  std::vector<HotKeyFailure> failures;
  if (_options.wayland) {
    for (const auto& s : specs) failures.push_back({s.action, kWayland});
    return failures;
  }
  std::lock_guard lock(_mutex);
  if (specs.empty() && !_connection) return failures;  // nothing registered, nothing to reach
  if (!connect(error)) return std::nullopt;
  ungrabAll();
  for (const HotKeySpec& spec : specs) {
    uint16_t mask = 0;
    std::string refused;
    for (uint32_t m : spec.modifiers) {
      switch (HotKeyModifier(m)) {
      case HotKeyModifier::alt: mask |= kAlt; break;
      case HotKeyModifier::capsLock: mask |= kLock; break;
      case HotKeyModifier::control: mask |= kControl; break;
      case HotKeyModifier::meta: mask |= kMeta; break;
      case HotKeyModifier::shift: mask |= kShift; break;
      case HotKeyModifier::fn: refused = "the Fn key is not seen by the desktop and cannot be part of a global hot key"; break;
      default: refused = "unknown modifier " + std::to_string(m); break;
      }
    }
    const uint32_t keysym = keysymForUsage(spec.key);
    if (refused.empty() && !keysym) refused = "the key " + hex(spec.key) + " has no X11 key";
    xcb_keycode_t* codes = refused.empty() ? xcb_key_symbols_get_keycode(_symbols, keysym) : nullptr;
    if (refused.empty() && (!codes || !codes[0])) refused = "the key " + hex(spec.key) + " is not on this keyboard";
    std::vector<Grab> mine;
    if (refused.empty()) {
      for (xcb_keycode_t* k = codes; *k; ++k) {
        for (const Grab& g : _grabs)
          if (g.keycode == *k && g.modifiers == mask) refused = "the key combination is bound to another action";
        mine.push_back({spec.action, *k, mask});
      }
    }
    std::free(codes);
    if (refused.empty()) {
      // Grab with and without Caps Lock and Num Lock, so the lock keys never hide a hot key.
      std::vector<std::pair<xcb_void_cookie_t, Grab>> cookies;
      for (const Grab& g : mine)
        for (uint16_t extra : {uint16_t(0), kLock, kNumLock, uint16_t(kLock | kNumLock)})
          if (!(mask & kLock) || !(extra & kLock))
            cookies.push_back({xcb_grab_key_checked(_connection, 1, _root, uint16_t(mask | extra), g.keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                               Grab{g.action, g.keycode, uint16_t(mask | extra)}});
      bool taken = false;
      std::vector<Grab> held;
      for (auto& [cookie, g] : cookies) {
        if (xcb_generic_error_t* e = xcb_request_check(_connection, cookie)) {
          taken = true;
          std::free(e);
        } else {
          held.push_back(g);
        }
      }
      if (taken) {
        for (const Grab& g : held) xcb_ungrab_key(_connection, g.keycode, _root, g.modifiers);
        refused = kTaken;
      }
    }
    if (!refused.empty()) {
      failures.push_back({spec.action, refused});
      continue;
    }
    _grabs.insert(_grabs.end(), mine.begin(), mine.end());
  }
  xcb_flush(_connection);
  return failures;
}

bool HotKeyService::addSink(int64_t channel, std::string& error) {
  if (!_options.wayland) {
    std::lock_guard lock(_mutex);
    if (!connect(error)) return false;
  }
  _sinks.add(channel);
  return true;
}

void HotKeyService::readEvents() {
  const int fd = xcb_get_file_descriptor(_connection);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        const uint16_t state = press->state & kRelevant;
        std::optional<uint32_t> action;
        {
          std::lock_guard lock(_mutex);
          for (const Grab& g : _grabs) {
            const bool locks = !(g.modifiers & kLock) || (state & kLock);
            if (g.keycode == press->detail && (state & ~kLock) == (g.modifiers & ~kLock) && locks) action = g.action;
          }
        }
        if (action) {
          WireOut w;
          w.u32(*action);
          _sinks.post(successReply(std::move(w)));
        }
      } else if (type == XCB_MAPPING_NOTIFY) {
        std::lock_guard lock(_mutex);
        xcb_refresh_keyboard_mapping(_symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
      }
      std::free(event);
    }
    if (xcb_connection_has_error(_connection)) {
      _sinks.post(errorReply("the connection to the X display was lost; global hot keys stopped"));
      return;
    }
  }
}

void HotKeyService::shutdown() {
  // The reader takes the lock for each key press: stop it before taking the lock here.
  if (_reader.joinable()) {
    const char byte = 1;
    (void)!write(_wake[1], &byte, 1);
    _reader.join();
  }
  std::lock_guard lock(_mutex);
  if (!_connection) return;
  ungrabAll();
  xcb_key_symbols_free(_symbols);
  xcb_disconnect(_connection);
  _connection = nullptr;
  _symbols = nullptr;
  ::close(_wake[0]);
  ::close(_wake[1]);
  _wake[0] = _wake[1] = -1;
}

}  // namespace ovplat::native::gui
