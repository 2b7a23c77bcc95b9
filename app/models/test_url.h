#pragma once

#include <QString>

namespace ov {

// The default delay-test address: a public connectivity check that answers every request with
// HTTP status 204. The settings patch's test URL and provider health checks without a URL use it.
inline QString defaultTestUrl() { return QStringLiteral("https://www.gstatic.com/generate_204"); }

}  // namespace ov
