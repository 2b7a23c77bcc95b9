#pragma once

// The runner's start-up arguments and the one option it reads itself.

#include <QString>
#include <QStringList>

namespace ovrunner {

inline constexpr char kClearStaleProxyOption[] = "--clear-stale-proxy";

// argv without the program path, each argument decoded from UTF-8. An argument that is not
// valid UTF-8 becomes an empty text; nothing is dropped or reordered.
QStringList startupArguments(int argc, const char* const* argv);

// True when one of the arguments is exactly the stale-proxy option.
bool wantsClearStaleProxy(const QStringList& arguments);

}  // namespace ovrunner
