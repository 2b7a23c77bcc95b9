/*
 * Judges proxy definitions and name filters one by one and reports the refused ones by index and
 * reason, and turns proxy-list files into JSON definitions. A definition passes through
 * proxyError(), which tests name and type, then the general configuration reader, then server and
 * port, and last the kind's own check. Filters go through compileFilter(). Bad items become
 * entries in the result, so one does not stop the others from being checked.
 */
#include "platform/core/lib/outbound/proxy_check.h"

#include "platform/core/lib/config/group_options.h"

#include <regex>
#include <set>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/share_link.h"

namespace ovplat::core {

namespace definition {

std::string textOf(const Json& p, const char* key) {
  const auto it = p.find(key);
  if (it == p.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string needs(const Json& p, const std::string& who, const char* key) {
  return textOf(p, key).empty() ? who + " needs \"" + key + "\"" : std::string();
}

bool isUuid(const std::string& s) {
  // Static, so the pattern is compiled on the first call only.
  static const std::regex uuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return std::regex_match(s, uuid);
}

}  // namespace definition

namespace {

// Longest name filter taken: filters are short, a longer text is a mistake.
constexpr size_t kMaxFilter = 4096;

// Why the core would refuse one definition; empty when it takes it.
std::string proxyError(const Json& p) {
  if (!p.is_object()) return "a proxy must be an object";
  // The order matters: the later messages quote the name, and each type test runs before the value
  // is read as a string.
  if (!p.contains("name") || !p["name"].is_string() || p["name"].get<std::string>().empty()) return "a proxy needs a name";
  const std::string name = p["name"];
  const std::string who = "proxy \"" + name + "\"";
  if (!p.contains("type") || !p["type"].is_string()) return who + " has no type";
  const std::string type = p["type"];
  const UpstreamKind* kind = findKind(type);
  if (!kind) return who + " has unknown type \"" + type + "\"";
  // The general reader first: server, port and the keys every carried kind shares.
  try {
    // Wraps the definition in a configuration with this single proxy, so the general reader
    // applies its own rules to it.
    parseConfig(Json{{"proxies", Json::array({p})}}.dump());
  } catch (const ConfigError& e) {
    return e.reason();  // a one-line document: the line adds nothing
  }
  if (definition::textOf(p, "server").empty()) return who + " needs a server";
  if (!p.contains("port")) return who + " needs a port";
  // A port written as text, such as "443", is not an integer and is refused here as well.
  if (!p["port"].is_number_integer() || p["port"].get<int64_t>() < 1 || p["port"].get<int64_t>() > 65535)
    return who + " has a port outside 1 to 65535";
  return kind->checkDefinition ? kind->checkDefinition(p, who) : std::string();
}

Json issue(size_t index, std::string message) { return {{"index", index}, {"message", std::move(message)}}; }

}  // namespace

Json validateProxies(const Json& proxies) {
  Json out = Json::array();
  for (size_t i = 0; i < proxies.size(); ++i)
    if (std::string why = proxyError(proxies[i]); !why.empty()) out.push_back(issue(i, std::move(why)));
  return out;
}

Json convertProxies(const std::string& path) {
  const std::string body = readTextFile(path);
  Json out = Json::array();
  for (auto& proxy : decodeSubscription(body)) out.push_back(std::move(proxy));
  return out;
}

std::string compileFilter(std::string_view text) {
  // Parts are judged alone: a backtick inside parentheses ends the part, so "(a`b)" fails.
  size_t from = 0;
  // For "a``b" (4 characters) the parts are "a", an empty one that is skipped, and "b"; from then
  // becomes 5 and the loop ends. An empty text gives one empty part and is accepted.
  while (from <= text.size()) {
    const size_t end = std::min(text.find('`', from), text.size());
    const std::string_view part = text.substr(from, end - from);
    from = end + 1;
    if (part.empty()) continue;
    if (part.size() > kMaxFilter) return "the pattern is longer than " + std::to_string(kMaxFilter) + " characters";
    if (std::string why = Pattern::error(part); !why.empty()) return "invalid pattern: " + why;
  }
  return {};
}

Json validateFilters(const Json& filters) {
  Json out = Json::array();
  for (size_t i = 0; i < filters.size(); ++i) {
    // Tested first because reading a non-string value as a string would throw and lose the results
    // for the whole list.
    if (!filters[i].is_string()) {
      out.push_back(issue(i, "a filter must be a text"));
      continue;
    }
    if (std::string why = compileFilter(filters[i].get<std::string>()); !why.empty()) out.push_back(issue(i, std::move(why)));
  }
  return out;
}

}  // namespace ovplat::core
