#include "runner/arguments.h"

#include <QStringDecoder>

namespace ovrunner {

QStringList startupArguments(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 1; i < argc && argv; ++i) {
    const QByteArray bytes(argv[i] ? argv[i] : "");
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    arguments.append(decode.hasError() ? QString() : text);
  }
  return arguments;
}

bool wantsClearStaleProxy(const QStringList& arguments) {
  return arguments.contains(QLatin1String(kClearStaleProxyOption), Qt::CaseSensitive);
}

bool wantsVersion(const QStringList& arguments) {
  return arguments.contains(QLatin1String(kVersionOption), Qt::CaseSensitive);
}

QString versionLine() { return QStringLiteral("OstrelVeltra ") + QLatin1String(OV_APP_VERSION); }

StartRequest startRequest(const QStringList& arguments) {
  const auto wants = [&](const char* option) { return arguments.contains(QLatin1String(option), Qt::CaseSensitive); };
  for (const QString& argument : arguments) {
    if (!argument.startsWith(u'-')) continue;
    const bool known = argument == QLatin1String(kHelpOption) || argument == QLatin1String(kHelpShortOption) ||
                       argument == QLatin1String(kVersionOption) || argument == QLatin1String(kClearStaleProxyOption);
    if (!known) return {StartAction::unknownOption, argument};
  }
  if (wants(kHelpOption) || wants(kHelpShortOption)) return {StartAction::help, {}};
  if (wantsVersion(arguments)) return {StartAction::version, {}};
  if (wantsClearStaleProxy(arguments)) return {StartAction::clearStaleProxy, {}};
  return {};
}

QString helpText() {
  return QStringLiteral(
      "Usage: OstrelVeltra [OPTION]... [LINK]...\n"
      "Desktop client for a rule-based proxy core.\n"
      "\n"
      "A LINK (clash://, clashmeta:// or harbex://install-config?url=...) adds the subscription it\n"
      "names; a program already running takes it and comes to the front.\n"
      "\n"
      "  -h, --help             show this help and exit\n"
      "      --version          show the version and exit\n"
      "      --clear-stale-proxy\n"
      "                         clear the system proxy an earlier run left set, and exit\n");
}

}  // namespace ovrunner
