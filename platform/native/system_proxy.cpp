#include "platform/native/system_proxy.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/os/atomic_file.h"

namespace ovplat::native {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHost = "127.0.0.1";

std::string gvariantString(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string gvariantList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + gvariantString(items[i]);
  return out + "]";
}

// The stored script names the local port by a marker; clients read the served file as it is.
std::string fillPacMarkers(std::string script, uint32_t port) {
  static const std::string marker = "%mixed-port%";
  const std::string value = std::to_string(port);
  for (size_t at = script.find(marker); at != std::string::npos; at = script.find(marker, at + value.size()))
    script.replace(at, marker.size(), value);
  return script;
}

std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

bool SystemProxy::run(const std::vector<std::string>& argv) {
  auto ran = _commands.run(argv);
  return ran && ran->exitCode == 0;
}

std::string SystemProxy::detectBackend() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop && std::string(desktop).find("KDE") != std::string::npos) {
    for (const char* tool : {"kwriteconfig6", "kwriteconfig5"}) {
      auto ran = _commands.run({tool, "--help"});
      if (ran && ran->exitCode == 0) return tool;
    }
  }
  auto ran = _commands.run({"gsettings", "get", "org.gnome.system.proxy", "mode"});
  if (ran && ran->exitCode == 0) return "gnome";
  return "file";
}

bool SystemProxy::applyGnome(const SystemProxyState& s) {
  const std::string base = "org.gnome.system.proxy";
  bool ok = true;
  for (const char* kind : {"http", "https", "socks"}) {
    ok &= run({"gsettings", "set", base + "." + kind, "host", gvariantString(kHost)});
    ok &= run({"gsettings", "set", base + "." + kind, "port", std::to_string(s.port)});
  }
  ok &= run({"gsettings", "set", base, "ignore-hosts", gvariantList(s.bypass)});
  if (!s.pacFile.empty()) ok &= run({"gsettings", "set", base, "autoconfig-url", gvariantString("file://" + s.pacFile)});
  ok &= run({"gsettings", "set", base, "mode", gvariantString(s.pacFile.empty() ? "manual" : "auto")});
  return ok;
}

bool SystemProxy::applyKde(const SystemProxyState& s) {
  const std::string& tool = s.backend;
  auto set = [&](const std::string& key, const std::string& value) {
    return run({tool, "--file", "kioslaverc", "--group", "Proxy Settings", "--key", key, value});
  };
  const std::string endpoint = std::string(kHost) + " " + std::to_string(s.port);
  std::string noProxy;
  for (size_t i = 0; i < s.bypass.size(); ++i) noProxy += (i ? "," : "") + s.bypass[i];
  bool ok = set("httpProxy", "http://" + endpoint);
  ok &= set("httpsProxy", "http://" + endpoint);
  ok &= set("socksProxy", "socks://" + endpoint);
  ok &= set("NoProxyFor", noProxy);
  if (!s.pacFile.empty()) ok &= set("Proxy Config Script", "file://" + s.pacFile);
  ok &= set("ProxyType", s.pacFile.empty() ? "1" : "2");
  return ok;
}

bool SystemProxy::start(uint32_t port, const std::vector<std::string>& bypass, const std::optional<std::string>& pacScript) {
  std::error_code ec;
  fs::create_directories(_paths.appData, ec);
  SystemProxyState state;
  state.backend = detectBackend();
  state.port = port;
  state.bypass = bypass;
  if (pacScript) {
    if (!writeFileAtomically(pacFile(), fillPacMarkers(*pacScript, port), 0644)) return false;
    state.pacFile = pacFile();
  }
  bool ok = true;
  if (state.backend == "gnome") ok = applyGnome(state);
  else if (state.backend != "file") ok = applyKde(state);
  std::string text = "backend=" + state.backend + "\nport=" + std::to_string(port) + "\npac=" + oneLine(state.pacFile) + "\n";
  for (const auto& b : bypass) text += "bypass=" + oneLine(b) + "\n";
  ok &= writeFileAtomically(stateFile(), text, 0600).ok();
  return ok;
}

bool SystemProxy::stop() {
  const auto previous = read();
  const std::string backend = previous ? previous->backend : detectBackend();
  bool ok = true;
  if (backend == "gnome") {
    ok = run({"gsettings", "set", "org.gnome.system.proxy", "mode", "'none'"});
  } else if (backend != "file") {
    ok = run({backend, "--file", "kioslaverc", "--group", "Proxy Settings", "--key", "ProxyType", "0"});
  }
  std::error_code ec;
  fs::remove(stateFile(), ec);
  if (ec) ok = false;
  fs::remove(pacFile(), ec);
  return ok;
}

std::optional<SystemProxyState> SystemProxy::read() const {
  auto text = readWholeFile(stateFile());
  if (!text) return std::nullopt;
  SystemProxyState s;
  std::stringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "backend") s.backend = value;
    else if (key == "port") s.port = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "pac") s.pacFile = value;
    else if (key == "bypass") s.bypass.push_back(value);
  }
  return s;
}

}  // namespace ovplat::native
