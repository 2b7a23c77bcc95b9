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

}  // namespace ovrunner
