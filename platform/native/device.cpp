#include "platform/native/device.h"

#include <sys/utsname.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace ovplat::native {

std::optional<std::string> parseActiveSsid(const std::string& output) {
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("yes:", 0) != 0) continue;
    // Terse mode escapes ':' and '\' with a backslash.
    std::string ssid;
    for (size_t i = 4; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ssid += line[++i];
      else ssid += line[i];
    }
    if (ssid.empty()) return std::nullopt;
    return ssid;
  }
  return std::nullopt;
}

Result<std::optional<std::string>> currentWifiSsid(CommandRunner& commands) {
  auto ran = commands.run({"nmcli", "-t", "-f", "ACTIVE,SSID", "device", "wifi"});
  if (!ran) {
    if (ran.error().osCode() == ENOENT) return std::optional<std::string>();
    return ran.error().context("nmcli failed");
  }
  if (ran->exitCode != 0) return Error("nmcli failed: " + ran->output);
  return parseActiveSsid(ran->output);
}

Result<std::vector<std::string>> systemFontFamilies(CommandRunner& commands) {
  auto ran = commands.run({"fc-list", "--format=%{family[0]}\\n"});
  if (!ran) {
    if (ran.error().osCode() == ENOENT) return Error("fontconfig's fc-list is not installed");
    return ran.error().context("fc-list failed");
  }
  if (ran->exitCode != 0) return Error("fc-list failed: " + ran->output);
  std::set<std::string> families;
  std::stringstream in(ran->output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.rfind("Fontconfig ", 0) != 0) families.insert(line);
  return std::vector<std::string>(families.begin(), families.end());
}

uint32_t osMajorVersion() {
  utsname u{};
  if (::uname(&u) != 0) return 0;
  return uint32_t(std::strtoul(u.release, nullptr, 10));
}

std::optional<uint32_t> readLocalMachineDword(Registry& registry, const std::string& keyPath, const std::string& name) {
  auto value = registry.readDword(keyPath, name);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::string> transcodeToUtf8(const std::string& bytes, const std::string& label, bool lossy) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(label.c_str(), &status);
  if (U_FAILURE(status) || !converter) return std::nullopt;
  if (!lossy) {
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  std::u16string utf16(bytes.size() * 2 + 16, u'\0');
  int32_t n = ucnv_toUChars(converter, utf16.data(), int32_t(utf16.size()), bytes.data(), int32_t(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    utf16.assign(size_t(n) + 1, u'\0');
    n = ucnv_toUChars(converter, utf16.data(), int32_t(utf16.size()), bytes.data(), int32_t(bytes.size()), &status);
  }
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::nullopt;
  int32_t length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &length, reinterpret_cast<const UChar*>(utf16.data()), n, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(size_t(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, reinterpret_cast<const UChar*>(utf16.data()), n, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace ovplat::native
