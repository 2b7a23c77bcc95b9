#pragma once

// The core's log: lines with a level, sent to the program as "log" events while it has the
// stream open (log.start) and the line's level is at or above the configured "log-level".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

enum class LogLevel { debug, info, warning, error, silent };

// "debug", "info", "warning", "error", "silent"; none for any other text.
std::optional<LogLevel> logLevelFromName(std::string_view name);
const char* logLevelName(LogLevel level);

class CoreLog {
public:
  // Receives each event object {"type": "log", "data": {"LogLevel", "Payload"}} to send.
  using Sink = std::function<void(Json event)>;

  void setSink(Sink sink) { _sink = std::move(sink); }
  // Also receives every line at or above the level while set, streamed or not (the external
  // controller's log stream); called where the line is written.
  using Tap = std::function<void(LogLevel level, std::string_view text)>;
  void setTap(Tap tap) { _tap = std::move(tap); }
  void setLevel(LogLevel level) { _level = level; }
  LogLevel level() const { return _level; }
  void start() { _streaming = true; }
  void stop() { _streaming = false; }

  // Whether a line of this level would be sent now: callers skip building costly texts.
  bool enabled(LogLevel level) const {
    return ((_streaming && _sink) || _tap) && level != LogLevel::silent && level >= _level;
  }
  void write(LogLevel level, std::string_view text) const;
  void debug(std::string_view text) const { write(LogLevel::debug, text); }
  void info(std::string_view text) const { write(LogLevel::info, text); }
  void warning(std::string_view text) const { write(LogLevel::warning, text); }
  void error(std::string_view text) const { write(LogLevel::error, text); }

private:
  Sink _sink;
  Tap _tap;
  LogLevel _level = LogLevel::info;
  bool _streaming = false;
};

}  // namespace ovplat::core
