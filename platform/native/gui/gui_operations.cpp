#include "platform/native/gui/gui_operations.h"

#include <exception>
#include <string>

#include "platform/native/gui/gui_thread.h"
#include "platform/native/gui/hot_keys.h"
#include "platform/native/gui/script_eval.h"
#include "platform/native/gui/tray_control.h"
#include "platform/native/gui/window_control.h"
#include "platform/native/gui_hook.h"
#include "platform/native/orvane_api.h"
#include "platform/native/runtime.h"

namespace ovplat::native::gui {

namespace {

constexpr const char* kNoGui = "the program runs no GUI application: there is no window to act on";

// Runs `body` and turns a failure into a panic reply, so nothing throws across a thread hop.
template <class F>
std::vector<uint8_t> guarded(const char* name, F body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return panicReply(std::string(name) + ": " + e.what());
  }
}

std::vector<uint8_t> setHotKeys(WireIn& in) {
  std::vector<HotKeySpec> specs;
  const uint32_t n = in.count(12);
  for (uint32_t i = 0; i < n; ++i) {
    HotKeySpec s;
    s.action = in.u32();
    s.key = in.u32();
    const uint32_t m = in.count(4);
    for (uint32_t j = 0; j < m; ++j) s.modifiers.push_back(in.u32());
    specs.push_back(std::move(s));
  }
  std::string error;
  const auto failures = HotKeyService::instance().set(specs, error);
  if (!failures) return errorReply(error);
  WireOut w;
  w.count(failures->size());
  for (const auto& f : *failures) w.u32(f.action).text(f.message);
  return successReply(std::move(w));
}

class QtGuiOperations final : public GuiOperations {
public:
  bool handles(int32_t id) const override {
    switch (id) {
    case ORVANE_OP_EVALUATE_SCRIPT:
    case ORVANE_OP_HIDE_TRAY:
    case ORVANE_OP_HOT_KEY_EVENTS:
    case ORVANE_OP_OPEN_TRAY_MENU:
    case ORVANE_OP_SET_HOT_KEYS:
    case ORVANE_OP_SHOW_TRAY:
    case ORVANE_OP_TRAY_SIGNALS:
      return true;
    default:
      return WindowControl::isWindowOperation(id);
    }
  }

  std::vector<uint8_t> runSync(int32_t id, WireIn& in) override {
    switch (id) {
    case ORVANE_OP_SHOW_TRAY: {
      std::vector<uint8_t> reply = errorReply("the status area is not available: the program runs no GUI application");
      runOnGuiThread([&] {
        reply = guarded("showTray", [&] {
          const std::string error = TrayControl::instance().show(in);
          return error.empty() ? successReply() : errorReply(error);
        });
      });
      return reply;
    }
    case ORVANE_OP_HIDE_TRAY:
      runOnGuiThread([] { TrayControl::instance().hide(); });
      return successReply();
    case ORVANE_OP_OPEN_TRAY_MENU: {
      bool opened = false;
      runOnGuiThread([&] { opened = TrayControl::instance().openMenu(); });
      WireOut w;
      w.boolean(opened);
      return successReply(std::move(w));
    }
    case ORVANE_OP_SET_HOT_KEYS:
      return setHotKeys(in);
    default:
      return panicReply("not a synchronous operation: " + std::to_string(id));
    }
  }

  void startAsync(int32_t id, int64_t channel, std::vector<uint8_t> request) override {
    switch (id) {
    case ORVANE_OP_EVALUATE_SCRIPT:
      Workers::shared().run([channel, request = std::move(request)] {
        Poster::post(channel, guarded("evaluateScript", [&] {
                       WireIn in(request.data(), request.size());
                       const std::string script = in.text();
                       const std::string config = in.text();
                       const ScriptOutcome outcome = evaluateScript(script, config);
                       if (!outcome.ok) return errorReply(outcome.text);
                       WireOut w;
                       w.text(outcome.text);
                       return successReply(std::move(w));
                     }));
      });
      return;
    case ORVANE_OP_HOT_KEY_EVENTS:
      Poster::post(channel, guarded("hotKeyEvents", [&] {
                     WireIn in(request.data(), request.size());
                     const int64_t sink = parseSinkChannel(in.text());
                     std::string error;
                     return HotKeyService::instance().addSink(sink, error) ? successReply() : errorReply(error);
                   }));
      return;
    default:
      break;
    }
    // Window and tray work: on the GUI thread.
    auto job = [id, channel, request = std::move(request)] {
      Poster::post(channel, guarded("window", [&] {
                     WireIn in(request.data(), request.size());
                     if (id == ORVANE_OP_TRAY_SIGNALS) {
                       TrayControl::instance().addSink(parseSinkChannel(in.text()));
                       return successReply();
                     }
                     if (id == ORVANE_OP_WINDOW_SIGNALS) {
                       WindowControl::instance().addSink(parseSinkChannel(in.text()));
                       return successReply();
                     }
                     return WindowControl::instance().run(id, in);
                   }));
    };
    if (!postToGuiThread(std::move(job))) Poster::post(channel, errorReply(kNoGui));
  }

  void shutdown() override { HotKeyService::instance().shutdown(); }
};

}  // namespace

void installQtGuiOperations() {
  static QtGuiOperations operations;
  if (!guiOperations()) installGuiOperations(&operations);
}

}  // namespace ovplat::native::gui
