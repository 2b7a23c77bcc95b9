/*
 * Writes and reads the desktop entries that start a program with the session or hand it a URL
 * scheme. Names and schemes are checked before they become part of a path, and failures come back
 * as false. Registering a scheme writes its entry first and then makes it the default, through
 * xdg-mime or by editing mimeapps.list.
 */
#include "platform/native/desktop_integration.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/os/atomic_file.h"

namespace ovplat::native {

namespace fs = std::filesystem;

namespace {

// The name becomes one file name under autostart, so a slash or a dot name must not lead to
// another folder.
bool validName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0' || c == '\n') return false;
  return true;
}

// A letter, then letters, digits, "+", "-" or ".": this keeps "/" out of the file name and ";" and
// newlines out of MimeType. The unsigned char casts matter because a negative char is undefined
// for the isalpha family.
bool validScheme(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  return true;
}

bool writeEntry(const fs::path& path, const std::string& content) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return writeFileAtomically(path, content, 0644).ok();
}

// The entry's own text escapes: a newline in a value would start a new key.
std::string entryValue(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

}  // namespace

std::string DesktopIntegration::autostartFile(const std::string& entryName) const {
  return _paths.configHome + "/autostart/" + entryName + ".desktop";
}

std::string DesktopIntegration::schemeHandlerFile(const std::string& scheme) const {
  return _paths.dataHome + "/applications/ostrel-veltra-" + scheme + ".desktop";
}

bool DesktopIntegration::isAutostartEnabled(const std::string& entryName, const std::string& executable) const {
  if (!validName(entryName)) return false;
  auto text = readWholeFile(autostartFile(entryName));
  if (!text) return false;
  if (desktopEntryValue(*text, "Hidden") == "true") return false;
  if (desktopEntryValue(*text, "X-GNOME-Autostart-enabled") == "false") return false;
  // The comparison is of exact text, so an entry that starts the same program by another path
  // counts as not enabled.
  return firstExecArgument(desktopEntryValue(*text, "Exec")) == executable;
}

bool DesktopIntegration::setAutostart(const std::string& entryName, const std::string& displayName, const std::string& executable,
                                      bool enabled) {
  if (!validName(entryName)) return false;
  const fs::path file = autostartFile(entryName);
  if (!enabled) {
    std::error_code ec;
    fs::remove(file, ec);
    // Removing a file that does not exist sets no error, so disabling twice succeeds.
    return !ec;
  }
  std::string content = "[Desktop Entry]\nType=Application\nName=" + entryValue(displayName) +
                        "\nExec=" + quoteExecArgument(executable) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return writeEntry(file, content);
}

bool DesktopIntegration::registerUrlScheme(const std::string& scheme, const std::string& executable) {
  if (!validScheme(scheme)) return false;
  const std::string mime = "x-scheme-handler/" + scheme;
  const fs::path file = schemeHandlerFile(scheme);
  std::string content = "[Desktop Entry]\nType=Application\nName=OstrelVeltra\nExec=" + quoteExecArgument(executable) +
                        " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + mime + ";\n";
  if (!writeEntry(file, content)) return false;
  return setDefaultHandler(mime, file.filename().string());
}

bool DesktopIntegration::setDefaultHandler(const std::string& mimeType, const std::string& desktopFileName) {
  auto ran = _commands.run({"xdg-mime", "default", desktopFileName, mimeType});
  if (ran) return ran->exitCode == 0;
  // A failing xdg-mime is final; the file is edited just when the command was not found.
  if (ran.error().osCode() != ENOENT) return false;
  // No xdg-mime: the default lives in mimeapps.list's [Default Applications] group.
  const fs::path list = _paths.configHome + "/mimeapps.list";
  std::string text = readWholeFile(list).ok() ? readWholeFile(list).value() : std::string();
  std::stringstream in(text);
  std::string out;
  bool inDefaults = false;
  bool written = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '[') {
      // The group ends at this header without the key, so the line goes in before it.
      if (inDefaults && !written) {
        out += mimeType + "=" + desktopFileName + "\n";
        written = true;
      }
      inDefaults = line == "[Default Applications]";
    } else if (inDefaults && line.rfind(mimeType + "=", 0) == 0) {
      // The first line for this type is replaced and later ones are dropped, leaving a single
      // default.
      if (!written) out += mimeType + "=" + desktopFileName + "\n";
      written = true;
      continue;
    }
    out += line + "\n";
  }
  if (!written) {
    // Leaving the group would have written the line, so here either the file ended inside it or it
    // has no such group and needs the header.
    if (!inDefaults) out += "[Default Applications]\n";
    out += mimeType + "=" + desktopFileName + "\n";
  }
  return writeEntry(list, out);
}

}  // namespace ovplat::native
