/*
 * Gives the app plain functions for the native system operations: each fetches the API object and
 * forwards its arguments, moving those it received by value. Only proxyEnvCommand stays out of the
 * library and just formats text.
 */
#include "app/orvane_api/api/system.h"

#include "app/orvane_api/orvane_lib.h"

namespace ov {

namespace {
// Looked up anew for each call. The wrappers are ordinary functions, not coroutines, so an
// exception thrown here leaves the wrapper call itself and not the co_await of its task.
OrvaneLibApiImpl& api() { return OrvaneLib::instance().api(); }
}  // namespace

QCoro::Task<std::optional<QString>> appIconFile(QString programPath, quint32 size, QString cacheFolder) {
    return api().appIconFile(std::move(programPath), size, std::move(cacheFolder));
}
QCoro::Task<WifiSsidPermission> checkWifiSsidPermission() { return api().checkWifiSsidPermission(); }
QCoro::Task<WifiSsidPermission> requestWifiSsidPermission() { return api().requestWifiSsidPermission(); }
QCoro::Task<std::optional<QString>> currentWifiSsid() { return api().currentWifiSsid(); }
QCoro::Task<QString> evaluateScript(QString script, QString config) {
    return api().evaluateScript(std::move(script), std::move(config));
}
QCoro::Task<bool> isAutostartEnabled(QString executablePath) { return api().isAutostartEnabled(std::move(executablePath)); }
QCoro::Task<bool> setAutostart(QString executablePath, bool enabled) {
    return api().setAutostart(std::move(executablePath), enabled);
}
BridgeStream<NetworkState> networkChanges() { return api().networkChanges(); }
QCoro::Task<quint32> osMajorVersion() { return api().osMajorVersion(); }
// Answers with the value itself, not a task, so the calling thread is held until the read is done.
std::optional<quint32> readLocalMachineDword(const QString& keyPath, const QString& valueName) {
    return api().readLocalMachineDword(keyPath, valueName);
}
QCoro::Task<bool> registerUrlScheme(QString scheme, QString executablePath) {
    return api().registerUrlScheme(std::move(scheme), std::move(executablePath));
}
QCoro::Task<bool> startSystemProxy(quint32 port, QList<QString> bypass, std::optional<QString> pacScript) {
    return api().startSystemProxy(port, std::move(bypass), std::move(pacScript));
}
QCoro::Task<bool> stopSystemProxy() { return api().stopSystemProxy(); }
QCoro::Task<QList<QString>> systemFontFamilies() { return api().systemFontFamilies(); }
QCoro::Task<std::optional<QByteArray>> transcodeCharset(QByteArray bytes, QString label, bool lossy) {
    return api().transcodeCharset(std::move(bytes), std::move(label), lossy);
}

QString proxyEnvCommand(qint64 port) {
    // One POSIX shell line; tools differ in which of the three variables they read.
    static const QString kCommand = QStringLiteral(
        "export all_proxy=http://127.0.0.1:%1 http_proxy=http://127.0.0.1:%1 https_proxy=http://127.0.0.1:%1");
    // QString::arg fills every %1 with its one argument, so port 7890 lands in all three
    // variables. It returns a new string, which leaves the shared template intact for the next
    // call.
    return kCommand.arg(port);
}

}  // namespace ov
