#include "platform/native/operations.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "platform/native/app_icons.h"
#include "platform/native/desktop_integration.h"
#include "platform/native/device.h"
#include "platform/native/gui_hook.h"
#include "platform/native/ipc_object.h"
#include "platform/native/network_watcher.h"
#include "platform/native/orvane_api.h"
#include "platform/native/pipe_path.h"
#include "platform/native/rope_ops.h"
#include "platform/native/runtime.h"
#include "platform/native/system_proxy.h"
#include "platform/native/wire.h"

namespace ovplat::native {

namespace {

// How an operation this library does not build answers.
enum class Unavailable { textError, falseResult, panic };

struct Entry {
  OperationInfo info;
  Unavailable unavailable;
};

using enum Mode;
using U = Unavailable;

constexpr std::array kTable{
    Entry{{1, "IpcServer.bind", async}, U::textError},
    Entry{{2, "IpcServer.close", async}, U::panic},
    Entry{{3, "IpcServer.events", stream}, U::panic},
    Entry{{4, "IpcServer.send", sync}, U::textError},
    Entry{{5, "RopeBridge.cachedLinesRange", sync}, U::panic},
    Entry{{6, "RopeBridge.charToLine", sync}, U::panic},
    Entry{{7, "RopeBridge.create", sync}, U::panic},
    Entry{{8, "RopeBridge.fromUtf8", async}, U::panic},
    Entry{{9, "RopeBridge.getText", sync}, U::panic},
    Entry{{10, "RopeBridge.insert", sync}, U::panic},
    Entry{{11, "RopeBridge.lenChars", sync}, U::panic},
    Entry{{12, "RopeBridge.lenLines", sync}, U::panic},
    Entry{{13, "RopeBridge.line", sync}, U::panic},
    Entry{{14, "RopeBridge.lineToChar", sync}, U::panic},
    Entry{{15, "RopeBridge.openFile", async}, U::panic},
    Entry{{16, "RopeBridge.remove", sync}, U::panic},
    Entry{{17, "RopeBridge.sameText", sync}, U::panic},
    Entry{{18, "RopeBridge.slice", sync}, U::panic},
    Entry{{19, "RopeBridge.snapshot", sync}, U::panic},
    Entry{{20, "RopeBridge.utf8Bytes", async}, U::panic},
    Entry{{21, "RopeUpload.finish", async}, U::panic},
    Entry{{22, "RopeUpload.new", sync}, U::panic},
    Entry{{23, "RopeUpload.push", async}, U::panic},
    Entry{{24, "appIconFile", async}, U::textError},
    Entry{{25, "checkWifiSsidPermission", async}, U::panic},
    Entry{{26, "currentWifiSsid", async}, U::textError},
    Entry{{27, "evaluateScript", async}, U::textError},
    Entry{{28, "foldsComputeAll", async}, U::panic},
    Entry{{29, "foldsFindMatchingBracket", sync}, U::panic},
    Entry{{30, "guidesComputeViewport", sync}, U::panic},
    Entry{{31, "hideTray", sync}, U::panic},
    Entry{{32, "hotKeyEvents", stream}, U::textError},
    Entry{{33, "initApp", async}, U::panic},
    Entry{{34, "isAutostartEnabled", async}, U::falseResult},
    Entry{{36, "networkChanges", stream}, U::panic},
    Entry{{37, "openTrayMenu", sync}, U::falseResult},
    Entry{{38, "osMajorVersion", async}, U::panic},
    Entry{{39, "readLocalMachineDword", sync}, U::falseResult},
    Entry{{40, "registerUrlScheme", async}, U::falseResult},
    Entry{{41, "requestWifiSsidPermission", async}, U::panic},
    Entry{{42, "setAutostart", async}, U::falseResult},
    Entry{{43, "setHotKeys", sync}, U::textError},
    Entry{{45, "showTray", sync}, U::textError},
    Entry{{46, "startSystemProxy", async}, U::falseResult},
    Entry{{47, "stopSystemProxy", async}, U::falseResult},
    Entry{{48, "systemFontFamilies", async}, U::textError},
    Entry{{49, "transcodeCharset", async}, U::falseResult},
    Entry{{50, "traySignals", stream}, U::textError},
    Entry{{51, "windowClose", async}, U::textError},
    Entry{{52, "windowEnsureInitialized", async}, U::textError},
    Entry{{53, "windowFocus", async}, U::textError},
    Entry{{54, "windowGetBounds", async}, U::textError},
    Entry{{55, "windowGetCursorPosition", async}, U::textError},
    Entry{{56, "windowGetDisplays", async}, U::textError},
    Entry{{57, "windowHide", async}, U::textError},
    Entry{{58, "windowIsAlwaysOnTop", async}, U::textError},
    Entry{{59, "windowIsEffectSupported", async}, U::textError},
    Entry{{60, "windowIsFullScreen", async}, U::textError},
    Entry{{61, "windowIsMaximized", async}, U::textError},
    Entry{{62, "windowIsMinimized", async}, U::textError},
    Entry{{64, "windowIsVisible", async}, U::textError},
    Entry{{65, "windowMaximize", async}, U::textError},
    Entry{{66, "windowMinimize", async}, U::textError},
    Entry{{67, "windowSetAlwaysOnTop", async}, U::textError},
    Entry{{68, "windowSetBounds", async}, U::textError},
    Entry{{69, "windowSetEffect", async}, U::textError},
    Entry{{70, "windowSetFullScreen", async}, U::textError},
    Entry{{71, "windowSetMinimumSize", async}, U::textError},
    Entry{{72, "windowSetPreventClose", async}, U::textError},
    Entry{{73, "windowSetRoundedCorners", async}, U::textError},
    Entry{{74, "windowSetSkipTaskbar", async}, U::textError},
    Entry{{75, "windowSetTitleBarStyle", async}, U::textError},
    Entry{{76, "windowShow", async}, U::textError},
    Entry{{77, "windowSignals", stream}, U::textError},
    Entry{{78, "windowStartDragging", async}, U::textError},
    Entry{{79, "windowUnmaximize", async}, U::textError},
    Entry{{80, "wordsExtract", async}, U::panic},
};

const Entry* findEntry(int32_t id) {
  for (const auto& e : kTable)
    if (e.info.id == id) return &e;
  return nullptr;
}

std::vector<uint8_t> unavailableReply(const Entry& e) {
  const std::string text = std::string(e.info.name) + " is not available in this library";
  switch (e.unavailable) {
  case U::textError:
    return errorReply(text);
  case U::falseResult: {
    WireOut w;
    w.boolean(false);  // false, or the absent flag of an optional result
    return successReply(std::move(w));
  }
  case U::panic:
    break;
  }
  return panicReply(text);
}

CommandRunner& commands() {
  static ForkExecCommandRunner runner;
  return runner;
}

std::vector<uint8_t> boolReply(bool value) {
  WireOut w;
  w.boolean(value);
  return successReply(std::move(w));
}

std::vector<uint8_t> optionalTextReply(const std::optional<std::string>& value) {
  WireOut w;
  w.boolean(value.has_value());
  if (value) w.text(*value);
  return successReply(std::move(w));
}

// Live network watchers; one whose sink is gone stops and is reaped on the next call.
struct NetworkWatchers {
  std::mutex mutex;
  std::list<std::pair<std::unique_ptr<NetworkWatcher>, std::shared_ptr<std::atomic<bool>>>> watchers;

  void reap() {
    for (auto it = watchers.begin(); it != watchers.end();) {
      if (*it->second) {
        it->first->stop();
        it = watchers.erase(it);
      } else {
        ++it;
      }
    }
  }
};

NetworkWatchers& networkWatchers() {
  static NetworkWatchers w;
  return w;
}

std::vector<uint8_t> startNetworkChanges(int64_t sink) {
  auto gone = std::make_shared<std::atomic<bool>>(false);
  auto watcher = std::make_unique<NetworkWatcher>(
      std::make_unique<NetlinkNetworkSource>(), std::chrono::milliseconds(300), [sink, gone](Result<NetworkState> state) {
        if (*gone) return;
        std::vector<uint8_t> item;
        if (state) {
          WireOut w;
          w.boolean(state->wifi).boolean(state->vpn);
          item = successReply(std::move(w));
        } else {
          item = errorReply(state.error().text());
        }
        if (!Poster::post(sink, item) || !state) *gone = true;
      });
  auto& all = networkWatchers();
  std::lock_guard lock(all.mutex);
  all.reap();
  if (auto started = watcher->start(); !started) {
    Poster::post(sink, errorReply(started.error().text()));
    return successReply();
  }
  all.watchers.emplace_back(std::move(watcher), gone);
  return successReply();
}

// Runs one asynchronous or stream operation on a worker; the reply message for `channel`.
std::vector<uint8_t> runAsync(const Entry& e, WireIn& in) {
  const DesktopPaths paths = DesktopPaths::fromEnvironment();
  switch (e.info.id) {
  case ORVANE_OP_IPC_SERVER_BIND: {
    const std::string name = in.text();
    const std::string folder = pipeFolderFromEnvironment();
    if (auto ok = ensurePrivateFolder(folder); !ok) return errorReply(ok.error().text());
    auto path = pipeSocketPath(name, folder);
    if (!path) return errorReply(path.error().text());
    auto server = PipeServer::bind(*path);
    if (!server) return errorReply(server.error().text() + (server.error().causes().empty() ? "" : ": " + server.error().causes().front()));
    auto* object = new IpcServerObject(std::move(server.value()));
    WireOut w;
    w.u64(reinterpret_cast<uintptr_t>(object)).i32(int32_t(sizeof(IpcServerObject)));
    return successReply(std::move(w));
  }
  case ORVANE_OP_IPC_SERVER_CLOSE: {
    auto* object = IpcServerObject::lookup(in.u64());
    if (!object) return panicReply("IpcServer.close: not a live IpcServer handle");
    object->close();
    object->release();
    return successReply();
  }
  case ORVANE_OP_IPC_SERVER_EVENTS: {
    auto* object = IpcServerObject::lookup(in.u64());
    const int64_t sink = parseSinkChannel(in.text());
    if (!object) return panicReply("IpcServer.events: not a live IpcServer handle");
    object->attachSink(sink);
    object->release();
    return successReply();
  }
  case ORVANE_OP_APP_ICON_FILE: {
    const std::string program = in.text();
    const uint32_t size = in.u32();
    const std::string cache = in.text();
    auto icon = appIconFile(paths, program, size, cache);
    if (!icon) return errorReply(icon.error().text());
    return optionalTextReply(*icon);
  }
  case ORVANE_OP_CHECK_WIFI_SSID_PERMISSION:
  case ORVANE_OP_REQUEST_WIFI_SSID_PERMISSION: {
    // Reading the network name asks for no permission here.
    WireOut w;
    w.u32(0);
    return successReply(std::move(w));
  }
  case ORVANE_OP_CURRENT_WIFI_SSID: {
    auto ssid = currentWifiSsid(commands());
    if (!ssid) return errorReply(ssid.error().text());
    return optionalTextReply(*ssid);
  }
  case ORVANE_OP_INIT_APP:
    return successReply();
  case ORVANE_OP_IS_AUTOSTART_ENABLED: {
    const std::string entry = in.text();
    const std::string exe = in.text();
    return boolReply(DesktopIntegration(commands(), paths).isAutostartEnabled(entry, exe));
  }
  case ORVANE_OP_NETWORK_CHANGES:
    return startNetworkChanges(parseSinkChannel(in.text()));
  case ORVANE_OP_OS_MAJOR_VERSION: {
    WireOut w;
    w.u32(osMajorVersion());
    return successReply(std::move(w));
  }
  case ORVANE_OP_REGISTER_URL_SCHEME: {
    const std::string scheme = in.text();
    const std::string exe = in.text();
    return boolReply(DesktopIntegration(commands(), paths).registerUrlScheme(scheme, exe));
  }
  case ORVANE_OP_SET_AUTOSTART: {
    const std::string entry = in.text();
    const std::string display = in.text();
    const std::string exe = in.text();
    const bool enabled = in.boolean();
    return boolReply(DesktopIntegration(commands(), paths).setAutostart(entry, display, exe, enabled));
  }
  case ORVANE_OP_START_SYSTEM_PROXY: {
    const uint32_t port = in.u32();
    const auto bypass = in.texts();
    const auto pac = in.optional([&] { return in.text(); });
    return boolReply(SystemProxy(commands(), paths).start(port, bypass, pac));
  }
  case ORVANE_OP_STOP_SYSTEM_PROXY:
    return boolReply(SystemProxy(commands(), paths).stop());
  case ORVANE_OP_SYSTEM_FONT_FAMILIES: {
    auto families = systemFontFamilies(commands());
    if (!families) return errorReply(families.error().text());
    WireOut w;
    w.count(families->size());
    for (const auto& f : *families) w.text(f);
    return successReply(std::move(w));
  }
  case ORVANE_OP_TRANSCODE_CHARSET: {
    const std::string bytes = in.bytes();
    const std::string label = in.text();
    const bool lossy = in.boolean();
    auto out = transcodeToUtf8(bytes, label, lossy);
    WireOut w;
    w.boolean(out.has_value());
    if (out) w.bytes(*out);
    return successReply(std::move(w));
  }
  default:
    if (auto reply = runRopeAsync(e.info.id, in)) return std::move(*reply);
    break;
  }
  // A stream this library does not build: its setup answers, its sink gets the error item.
  if (e.info.mode == Mode::stream) {
    const std::string text = std::string(e.info.name) + " is not available in this library";
    Poster::post(parseSinkChannel(in.text()), errorReply(text));
  }
  return unavailableReply(e);
}

}  // namespace

const OperationInfo* findOperation(int32_t id) {
  const Entry* e = findEntry(id);
  return e ? &e->info : nullptr;
}

std::vector<uint8_t> dispatchSync(int32_t id, const uint8_t* request, size_t length) {
  const Entry* e = findEntry(id);
  if (!e) return panicReply("unknown operation id " + std::to_string(id));
  if (e->info.mode != Mode::sync) return panicReply(std::string(e->info.name) + " is not a synchronous operation");
  WireIn in(request, length);
  try {
    if (GuiOperations* gui = guiOperations(); gui && gui->handles(id)) return gui->runSync(id, in);
    switch (id) {
    case ORVANE_OP_IPC_SERVER_SEND: {
      auto* object = IpcServerObject::lookup(in.u64());
      if (!object) return panicReply("IpcServer.send: not a live IpcServer handle");
      auto sent = object->send(in.bytes());
      object->release();
      return sent ? successReply() : errorReply(sent.error().text());
    }
    case ORVANE_OP_READ_LOCAL_MACHINE_DWORD: {
      const std::string key = in.text();
      const std::string name = in.text();
      const DesktopPaths paths = DesktopPaths::fromEnvironment();
      FileRegistry registry(paths.registryVolatileRoot, paths.registryPersistentRoot);
      const auto value = readLocalMachineDword(registry, key, name);
      WireOut w;
      w.boolean(value.has_value());
      if (value) w.u32(*value);
      return successReply(std::move(w));
    }
    default:
      if (auto reply = dispatchRopeSync(id, in)) return std::move(*reply);
      return unavailableReply(*e);
    }
  } catch (const std::exception& error) {
    return panicReply(std::string(e->info.name) + ": " + error.what());
  }
}

void dispatchAsync(int32_t id, int64_t channel, std::vector<uint8_t> request) {
  const Entry* e = findEntry(id);
  if (!e) {
    Poster::post(channel, panicReply("unknown operation id " + std::to_string(id)));
    return;
  }
  if (e->info.mode == Mode::sync) {
    Poster::post(channel, panicReply(std::string(e->info.name) + " is a synchronous operation"));
    return;
  }
  if (GuiOperations* gui = guiOperations(); gui && gui->handles(id)) {
    gui->startAsync(id, channel, std::move(request));
    return;
  }
  Workers::shared().run([e, channel, request = std::move(request)] {
    std::vector<uint8_t> reply;
    try {
      WireIn in(request.data(), request.size());
      reply = runAsync(*e, in);
    } catch (const std::exception& error) {
      reply = panicReply(std::string(e->info.name) + ": " + error.what());
    }
    Poster::post(channel, reply);
  });
}

void retainIpcServer(const void* object) {
  if (IpcServerObject::isLive(object)) static_cast<IpcServerObject*>(const_cast<void*>(object))->retain();
}

void releaseIpcServer(const void* object) {
  if (IpcServerObject::isLive(object)) static_cast<IpcServerObject*>(const_cast<void*>(object))->release();
}

void shutdownOperations() {
  if (GuiOperations* gui = guiOperations()) gui->shutdown();
  {
    auto& all = networkWatchers();
    std::lock_guard lock(all.mutex);
    for (auto& [watcher, gone] : all.watchers) watcher->stop();
    all.watchers.clear();
  }
  Workers::shared().shutdown();
}

}  // namespace ovplat::native
