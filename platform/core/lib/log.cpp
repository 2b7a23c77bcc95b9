#include "platform/core/lib/log.h"

#include <array>

namespace ovplat::core {

namespace {

constexpr std::array<const char*, 5> kNames = {"debug", "info", "warning", "error", "silent"};

}  // namespace

std::optional<LogLevel> logLevelFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i]) return LogLevel(i);
  return std::nullopt;
}

const char* logLevelName(LogLevel level) { return kNames[size_t(level)]; }

void CoreLog::write(LogLevel level, std::string_view text) const {
  if (!enabled(level)) return;
  if (_tap) _tap(level, text);
  if (!_streaming || !_sink) return;
  _sink(Json{{"type", "log"}, {"data", {{"LogLevel", logLevelName(level)}, {"Payload", text}}}});
}

}  // namespace ovplat::core
