#pragma once

namespace ov {

// Level of a log line; `silent` is a setting that shows nothing, never a line's own level.
enum class LogLevel { debug, info, warning, error, silent };

}  // namespace ov
