#pragma once

// Profile scripts: JavaScript that defines main(config) and returns the configuration to use.
// Each evaluation gets a fresh engine with nothing of the host in it (no file, network,
// process or Qt objects; `console` is a silent stand-in written in the script language), and
// a watchdog stops a script that runs longer than its time limit or makes the process grow by
// more than its memory bound. The engine lives in liborvane_script.so beside the native library,
// opened on the first evaluation, so the process loads Qt's script engine only when a script runs.

#include <chrono>
#include <cstddef>
#include <string>

namespace ovplat::native::gui {

struct ScriptOutcome {
  bool ok = false;
  std::string text;  // the configuration as JSON text, or the error
};

inline constexpr std::chrono::milliseconds kScriptTimeLimit{30000};
inline constexpr std::size_t kScriptMemoryLimit = std::size_t(256) << 20;

// `config` is the configuration as JSON text. Runs on the calling thread.
ScriptOutcome evaluateScript(const std::string& script, const std::string& config,
                             std::chrono::milliseconds limit = kScriptTimeLimit,
                             std::size_t memoryLimit = kScriptMemoryLimit);

}  // namespace ovplat::native::gui
