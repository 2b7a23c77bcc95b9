#pragma once

// The process-wide entry point of the native bridge and the operations it binds. Every
// operation fails at once with a BridgeStateError until OrvaneLib::init has set the bridge up;
// nothing is sent then.

#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/call_handler.h"
#include "app/orvane_api/desktop_records.h"
#include "app/orvane_api/editor_records.h"
#include "app/orvane_api/handle.h"
#include "app/orvane_api/library.h"
#include "app/orvane_api/records.h"
#include "app/orvane_api/tray/tray_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

class IpcServer;
class RopeBridge;
class RopeUpload;

// One method per operation: the call mode, the argument encoding and the decoders. The
// window, tray, hot-key and editor operations join here with their own records.
class OrvaneLibApiImpl final : public std::enable_shared_from_this<OrvaneLibApiImpl> {
public:
    explicit OrvaneLibApiImpl(std::shared_ptr<DispatchBinding> binding) : _calls(std::move(binding)) {}

    CallHandler& calls() { return _calls; }

    // Named-pipe server.
    QCoro::Task<std::shared_ptr<IpcServer>> ipcServerBind(QString name);
    QCoro::Task<void> ipcServerClose(const std::shared_ptr<NativeHandle>& self);
    BridgeStream<IpcEvent> ipcServerEvents(const std::shared_ptr<NativeHandle>& self);
    void ipcServerSend(const std::shared_ptr<NativeHandle>& self, const QByteArray& bytes);

    // System operations.
    QCoro::Task<std::optional<QString>> appIconFile(QString programPath, quint32 size, QString cacheFolder);
    QCoro::Task<WifiSsidPermission> checkWifiSsidPermission();
    QCoro::Task<std::optional<QString>> currentWifiSsid();
    QCoro::Task<QString> evaluateScript(QString script, QString config);
    QCoro::Task<void> initApp();
    QCoro::Task<bool> isAutostartEnabled(QString executablePath);
    BridgeStream<NetworkState> networkChanges();
    QCoro::Task<quint32> osMajorVersion();
    std::optional<quint32> readLocalMachineDword(const QString& keyPath, const QString& valueName);
    QCoro::Task<bool> registerUrlScheme(QString scheme, QString executablePath);
    QCoro::Task<WifiSsidPermission> requestWifiSsidPermission();
    QCoro::Task<bool> setAutostart(QString executablePath, bool enabled);
    QCoro::Task<bool> startSystemProxy(quint32 port, QList<QString> bypass, std::optional<QString> pacScript);
    QCoro::Task<bool> stopSystemProxy();
    QCoro::Task<QList<QString>> systemFontFamilies();
    QCoro::Task<std::optional<QByteArray>> transcodeCharset(QByteArray bytes, QString label, bool lossy);

    // Editor text buffer; `self`, `other` and `rope` are lent for the call.
    using Rope = std::shared_ptr<NativeHandle>;
    QList<QString> ropeCachedLinesRange(const Rope& self, quint64 startLine, quint64 endLine);
    quint64 ropeCharToLine(const Rope& self, quint64 position);
    std::shared_ptr<RopeBridge> ropeCreate(const QString& text);
    QCoro::Task<std::shared_ptr<RopeBridge>> ropeFromUtf8(QByteArray bytes);
    QString ropeGetText(const Rope& self);
    void ropeInsert(const Rope& self, quint64 position, const QString& text);
    quint64 ropeLenChars(const Rope& self);
    quint64 ropeLenLines(const Rope& self);
    QString ropeLine(const Rope& self, quint64 line);
    quint64 ropeLineToChar(const Rope& self, quint64 line);
    QCoro::Task<std::shared_ptr<RopeBridge>> ropeOpenFile(QString path);
    void ropeRemove(const Rope& self, quint64 start, quint64 end);
    bool ropeSameText(const Rope& self, const Rope& other, quint64 spliceStart, quint64 spliceLength, const QString& spliceText);
    QString ropeSlice(const Rope& self, quint64 start, quint64 end);
    std::shared_ptr<RopeBridge> ropeSnapshot(const Rope& self);
    QCoro::Task<QByteArray> ropeUtf8Bytes(Rope self);
    QCoro::Task<std::shared_ptr<RopeBridge>> ropeUploadFinish(Rope self);
    std::shared_ptr<RopeUpload> ropeUploadNew(quint64 totalSize);
    QCoro::Task<void> ropeUploadPush(Rope self, QByteArray chunk);
    QCoro::Task<QList<OrvaneFoldRange>> foldsComputeAll(Rope rope, quint64 tabSize);
    std::optional<quint64> foldsFindMatchingBracket(const Rope& rope, quint64 position);
    QList<GuideBlock> guidesComputeViewport(const Rope& rope, quint64 firstLine, quint64 lastLine, quint64 tabSize);
    QCoro::Task<QList<QString>> wordsExtract(Rope rope);

    // Tray.
    void showTray(const TrayContent& content);
    void hideTray();
    bool openTrayMenu();
    BridgeStream<TraySignal> traySignals();

    // Window; every error is a text, raised as NativeError.
    QCoro::Task<void> windowClose();
    QCoro::Task<void> windowEnsureInitialized();
    QCoro::Task<void> windowFocus();
    QCoro::Task<WindowBounds> windowGetBounds();
    QCoro::Task<WindowPoint> windowGetCursorPosition();
    QCoro::Task<QList<WindowDisplay>> windowGetDisplays();
    QCoro::Task<void> windowHide();
    QCoro::Task<bool> windowIsAlwaysOnTop();
    QCoro::Task<bool> windowIsEffectSupported(WindowEffect effect);
    QCoro::Task<bool> windowIsFullScreen();
    QCoro::Task<bool> windowIsMaximized();
    QCoro::Task<bool> windowIsMinimized();
    QCoro::Task<bool> windowIsVisible();
    QCoro::Task<void> windowMaximize();
    QCoro::Task<void> windowMinimize();
    QCoro::Task<void> windowSetAlwaysOnTop(bool onTop);
    QCoro::Task<void> windowSetBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                                      std::optional<double> height);
    QCoro::Task<void> windowSetEffect(WindowEffect effect, std::optional<quint32> tint, std::optional<WindowBrightness> brightness);
    // The app only ever leaves full screen and only ever prevents closing: the builders write
    // those constants.
    QCoro::Task<void> windowSetFullScreen();
    QCoro::Task<void> windowSetMinimumSize(double width, double height);
    QCoro::Task<void> windowSetPreventClose();
    QCoro::Task<void> windowSetRoundedCorners(bool rounded);
    QCoro::Task<void> windowSetSkipTaskbar(bool skip);
    QCoro::Task<void> windowSetTitleBarStyle(TitleBarStyle style);
    QCoro::Task<void> windowShow();
    BridgeStream<WindowSignal> windowSignals();
    QCoro::Task<void> windowStartDragging();
    QCoro::Task<void> windowUnmaximize();

    // Hot keys.
    BridgeStream<quint32> hotKeyEvents();
    QList<HotKeyFailure> setHotKeys(const QList<HotKeySpec>& specs);

private:
    QCoro::Task<void> windowCall(int32_t operation, std::function<void(WireWriter&)> encode = {});
    QCoro::Task<bool> windowQuery(int32_t operation, std::function<void(WireWriter&)> encode = {});

    CallHandler _calls;
};

class OrvaneLib final {
public:
    using Loader = std::function<std::shared_ptr<DispatchBinding>()>;

    // The process-wide instance.
    static OrvaneLib& instance();
    OrvaneLib() = default;

    // Opens the library beside the executable, checks its interface version, sets up the
    // binding and runs initApp. Fails on a second call.
    QCoro::Task<void> init();
    // The same with another way of opening the library (tests bind a fake or a given file).
    QCoro::Task<void> initWith(Loader load);

    bool isInitialized() const { return static_cast<bool>(_api); }
    // The operations; BridgeStateError before the bridge is set up.
    OrvaneLibApiImpl& api() const;
    std::shared_ptr<OrvaneLibApiImpl> apiShared() const;

private:
    std::shared_ptr<OrvaneLibApiImpl> _api;
};

// True once OrvaneLib::instance() has set up the bridge.
bool isOrvaneLibInitialized();

}  // namespace ov
