#include "platform/core/lib/control/methods.h"

#include <algorithm>

namespace ovplat::core {

bool isKnownMethod(std::string_view name) {
  return std::find(kMethodNames.begin(), kMethodNames.end(), name) != kMethodNames.end();
}

Json resultFrame(const std::optional<std::string>& id, Json result) {
  Json frame = Json::object();
  if (id) frame["id"] = *id;
  frame["result"] = std::move(result);
  return frame;
}

Json errorFrame(const std::optional<std::string>& id, const MethodError& error) {
  Json frame = Json::object();
  if (id) frame["id"] = *id;
  frame["result"] = nullptr;
  frame["error"] = Json{{"code", error.code}, {"message", error.message}, {"details", error.details}};
  return frame;
}

}  // namespace ovplat::core
