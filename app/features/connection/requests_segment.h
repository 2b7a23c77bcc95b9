#pragma once

namespace ov {

// The requests page's segments, in the order of its bar.
enum class RequestsSegment { connections, http, dns };

}  // namespace ov
