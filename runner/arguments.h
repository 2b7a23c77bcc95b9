#pragma once

// The runner's start-up arguments and the options it reads itself.

#include <QString>
#include <QStringList>

namespace ovrunner {

inline constexpr char kClearStaleProxyOption[] = "--clear-stale-proxy";
inline constexpr char kVersionOption[] = "--version";
inline constexpr char kHelpOption[] = "--help";
inline constexpr char kHelpShortOption[] = "-h";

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

// What a start is asked to do before any window: the options that need none are answered
// without a display (help and version end with 0, an unknown option with 2).
enum class StartAction { run, help, version, clearStaleProxy, unknownOption };
struct StartRequest {
  StartAction action = StartAction::run;
  QString option;  // the unknown option, for unknownOption
};
// The first unknown option (an argument starting with "-" that is none of ours) wins over
// everything; then help, version and the stale-proxy clean-up, in that order. Anything else
// (links handed to the program) is a run.
StartRequest startRequest(const QStringList& arguments);
// The usage text `--help` prints, ending with a new line.
QString helpText();

}  // namespace ovrunner
