#pragma once

// Global hot keys. On X11 each binding is a passive key grab on the root window, through a
// connection of the library's own (so it works whatever the program's toolkit does); a
// combination another client has grabbed is refused by the server and reported as taken.
// Wayland offers no global grabs to clients: there every binding is reported as a failure.
// A thread reads the connection and sends the action index of each pressed hot key to every
// hotKeyEvents sink.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/native/gui/sink_set.h"

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace ovplat::native::gui {

// Modifier wire indices: alt, capsLock, control, fn, meta, shift.
enum class HotKeyModifier : uint32_t { alt = 0, capsLock, control, fn, meta, shift };

struct HotKeySpec {
  uint32_t action = 0;
  uint32_t key = 0;  // USB HID usage
  std::vector<uint32_t> modifiers;
};

struct HotKeyFailure {
  uint32_t action = 0;
  std::string message;
};

class HotKeyService final {
public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    bool wayland = false;
  };
  // Options from the session: Wayland when the session says so or only a Wayland display exists.
  static Options sessionOptions();
  static HotKeyService& instance();

  explicit HotKeyService(Options options);
  ~HotKeyService();
  HotKeyService(const HotKeyService&) = delete;
  HotKeyService& operator=(const HotKeyService&) = delete;

  // Replaces every registration with `specs`; the ones that could not be registered. Absent
  // with `error` set when the display cannot be reached.
  std::optional<std::vector<HotKeyFailure>> set(const std::vector<HotKeySpec>& specs, std::string& error);
  // hotKeyEvents: false with `error` set when the display cannot be reached.
  bool addSink(int64_t channel, std::string& error);
  void shutdown();

  static constexpr const char* kTaken = "the key combination is already taken by another program";
  static constexpr const char* kWayland = "global hot keys are not offered to applications on Wayland";

private:
  struct Grab {
    uint32_t action;
    uint8_t keycode;
    uint16_t modifiers;  // X modifier mask, Lock included only when the binding asks for it
  };

  bool connect(std::string& error);
  void ungrabAll();
  void readEvents();

  Options _options;
  std::mutex _mutex;  // the connection state and the grabs
  xcb_connection_t* _connection = nullptr;
  _XCBKeySymbols* _symbols = nullptr;
  uint32_t _root = 0;
  std::vector<Grab> _grabs;
  SinkSet _sinks;
  std::thread _reader;
  int _wake[2] = {-1, -1};
};

}  // namespace ovplat::native::gui
