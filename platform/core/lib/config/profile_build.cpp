/*
 * Reads a profile file and answers questions about it: its routing sections, whether it would
 * load, or a merged copy written to disk. buildProfile merges as JSON and goes back to YAML
 * through emit, which must keep a text from turning into a number, boolean or null on the next
 * read. The checks run the real configuration parsers for their exceptions and drop the results.
 */
#include "platform/core/lib/config/profile_build.h"

#include <fcntl.h>
#include <unistd.h>

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/provider.h"

namespace ovplat::core {

namespace {

// Whether `text` written plain reads back as the same text.
bool readsBackPlain(const std::string& text) {
  try {
    // The texts "true" and "12" read back as a boolean and a number, so they differ and get
    // quoted. A text that does not parse as YAML throws and is quoted too.
    return yamlTextToJson(text) == Json(text);
  } catch (...) {
    return false;
  }
}

void emit(YAML::Emitter& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      out << YAML::BeginMap;
      for (const auto& [key, item] : value.items()) {
        out << YAML::Key;
        // Keys take the same path as values, so a key such as "123" is quoted and stays a text.
        emit(out, Json(key));
        out << YAML::Value;
        emit(out, item);
      }
      out << YAML::EndMap;
      break;
    case Json::value_t::array:
      out << YAML::BeginSeq;
      for (const Json& item : value) emit(out, item);
      out << YAML::EndSeq;
      break;
    case Json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      if (readsBackPlain(text)) out << text;
      else out << YAML::DoubleQuoted << text;
      break;
    }
    case Json::value_t::boolean: out << (value.get<bool>() ? "true" : "false"); break;
    case Json::value_t::null: out << YAML::Null; break;
    default: out << value.dump(); break;  // numbers as JSON writes them: YAML reads them alike
  }
}

}  // namespace

std::string jsonToYaml(const Json& value) {
  YAML::Emitter out;
  emit(out, value);
  std::string text = out.c_str();
  text += '\n';
  return text;
}

Json profileOutbounds(const std::string& path) {
  Json document = yamlFileToJson(path);
  if (!document.is_object()) throw ConfigError("the profile is not a mapping");
  Json out = Json::object();
  for (const char* key : {"proxies", "proxy-groups", "rules", "proxy-providers", "rule-providers", "sub-rules"})
    if (const auto it = document.find(key); it != document.end()) out[key] = std::move(*it);
  return out;
}

Json validateProfile(const std::string& path, const std::string& homeDir) {
  try {
    const std::string text = readTextFile(path);
    parseConfig(text);
    const Json topLevel = layeredTopLevel(text, "");
    // Providers written into the home folder are checked against it once it is known.
    if (!homeDir.empty()) readProviders(topLevel, homeDir);
  } catch (const ConfigError& e) {
    // The refusal is the answer here, not an error: the caller gets the reason as a JSON text.
    return e.what();
  }
  return nullptr;
}

std::string buildProfile(const std::string& path, const std::string& overlay, const std::string& spillFolder) {
  const std::string base = readTextFile(path);
  parseConfigLayers(base, overlay);  // refuses what config.setup would refuse
  const std::string text = jsonToYaml(layeredTopLevel(base, overlay));
  std::error_code error;
  std::filesystem::create_directories(spillFolder, error);
  // mkstemp replaces the X's in place, so after the call this string holds the real path.
  std::string file = spillFolder + "/build-XXXXXX";
  const int fd = ::mkstemp(file.data());
  if (fd < 0) throw MethodError{std::string(kInternal), "cannot create a file in " + spillFolder + ": " + std::strerror(errno), nullptr};
  size_t written = 0;
  while (written < text.size()) {
    // write may take only part of the bytes, so the loop goes on from what was written. An
    // interrupted call is repeated; any other failure removes the partial file.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, as close and unlink may change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(file.c_str());
      throw MethodError{std::string(kInternal), "cannot write " + file + ": " + reason, nullptr};
    }
    written += size_t(n);
  }
  ::close(fd);
  return file;
}

}  // namespace ovplat::core
