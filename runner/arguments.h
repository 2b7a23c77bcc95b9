#pragma once

// The runner's start-up arguments and the options it reads itself.

#include <QString>
#include <QStringList>

namespace ovrunner {

inline constexpr char kClearStaleProxyOption[] = "--clear-stale-proxy";
inline constexpr char kVersionOption[] = "--version";

// argv without the program path, each argument decoded from UTF-8. An argument that is not
// valid UTF-8 becomes an empty text; nothing is dropped or reordered.
QStringList startupArguments(int argc, const char* const* argv);

// True when one of the arguments is exactly the stale-proxy option.
bool wantsClearStaleProxy(const QStringList& arguments);

// True when one of the arguments is exactly the version option: the program prints
// `versionLine()` and ends, with no window and no other instance told.
bool wantsVersion(const QStringList& arguments);
// "OstrelVeltra " and the program's version, as packages and the release feed name it.
QString versionLine();

}  // namespace ovrunner
