#pragma once

// The system operations of the native library as the app calls them: autostart, URL schemes,
// the system proxy, network changes, the Wi-Fi name and permission, the OS version, fonts,
// charsets, scripts, app icons and the one registry read. Each fails with BridgeStateError
// before OrvaneLib::init; errors of operations with a text error are raised as NativeError.

#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace ov {

QCoro::Task<std::optional<QString>> appIconFile(QString programPath, quint32 size, QString cacheFolder);
QCoro::Task<WifiSsidPermission> checkWifiSsidPermission();
QCoro::Task<WifiSsidPermission> requestWifiSsidPermission();
QCoro::Task<std::optional<QString>> currentWifiSsid();
QCoro::Task<QString> evaluateScript(QString script, QString config);
// The autostart entry "OstrelVeltra" for this executable.
QCoro::Task<bool> isAutostartEnabled(QString executablePath);
QCoro::Task<bool> setAutostart(QString executablePath, bool enabled);
BridgeStream<NetworkState> networkChanges();
QCoro::Task<quint32> osMajorVersion();
// Absent when the key or the value does not exist (never 0).
std::optional<quint32> readLocalMachineDword(const QString& keyPath, const QString& valueName);
QCoro::Task<bool> registerUrlScheme(QString scheme, QString executablePath);
QCoro::Task<bool> startSystemProxy(quint32 port, QList<QString> bypass, std::optional<QString> pacScript);
QCoro::Task<bool> stopSystemProxy();
QCoro::Task<QList<QString>> systemFontFamilies();
// The bytes as UTF-8, absent when the library cannot transcode them.
QCoro::Task<std::optional<QByteArray>> transcodeCharset(QByteArray bytes, QString label, bool lossy);

// The shell line that points a terminal's tools at the mixed port: "export all_proxy=http://127.0.0.1:<port>"
// with http_proxy and https_proxy the same.
QString proxyEnvCommand(qint64 port);

}  // namespace ov
