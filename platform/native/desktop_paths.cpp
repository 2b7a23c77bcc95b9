#include "platform/native/desktop_paths.h"

#include <cstdlib>
#include <sstream>

namespace ovplat::native {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

}  // namespace

DesktopPaths DesktopPaths::fromEnvironment() {
  DesktopPaths p;
  const std::string home = env("HOME");
  p.configHome = env("XDG_CONFIG_HOME").empty() ? home + "/.config" : env("XDG_CONFIG_HOME");
  p.dataHome = env("XDG_DATA_HOME").empty() ? home + "/.local/share" : env("XDG_DATA_HOME");
  std::string dirs = env("XDG_DATA_DIRS").empty() ? "/usr/local/share:/usr/share" : env("XDG_DATA_DIRS");
  std::stringstream in(dirs);
  for (std::string d; std::getline(in, d, ':');)
    if (!d.empty()) p.dataDirs.push_back(d);
  if (!env("OV_DATA_HOME").empty())
    p.appData = env("OV_DATA_HOME");
  else if (!env("OV_APP_ROOT").empty())
    p.appData = env("OV_APP_ROOT") + "/data";
  else
    p.appData = p.dataHome + "/OstrelVeltra";
  if (!env("OV_HELPER_TEST_ROOT").empty()) {
    p.registryVolatileRoot = env("OV_HELPER_TEST_ROOT") + "/registry/volatile";
    p.registryPersistentRoot = env("OV_HELPER_TEST_ROOT") + "/registry/persistent";
  } else {
    p.registryVolatileRoot = "/run/ostrel-veltra/registry";
    p.registryPersistentRoot = "/var/lib/ostrel-veltra/registry";
  }
  return p;
}

std::string quoteExecArgument(const std::string& argument) {
  bool plain = !argument.empty();
  for (char c : argument)
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) plain = false;
  std::string quoted;
  if (plain) {
    quoted = argument;
  } else {
    quoted = "\"";
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  // The value itself escapes backslashes (and %, which the Exec key reserves for field codes).
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value;
}

std::string firstExecArgument(const std::string& exec) {
  // Undo the string value's escapes first.
  std::string s;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      const char n = exec[++i];
      s += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      s += '%';
      ++i;
    } else {
      s += exec[i];
    }
  }
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string arg;
  if (i < s.size() && s[i] == '"') {
    for (++i; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) arg += s[++i];
      else if (s[i] == '"') return arg;
      else arg += s[i];
    }
    return {};
  }
  while (i < s.size() && s[i] != ' ') arg += s[i++];
  return arg;
}

std::string desktopEntryValue(const std::string& text, const std::string& key) {
  std::stringstream in(text);
  bool inEntry = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    if (k != key) continue;
    size_t v = eq + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    return line.substr(v);
  }
  return {};
}

}  // namespace ovplat::native
