/*
 * Brings the native library up once and wraps its operations in typed calls. initWith loads the
 * binding, checks its version, hands over the message poster and host table, registers the exit
 * callback, then sets _api and runs initApp; until _api is set, api and apiShared throw. The
 * operations share one shape: a callable writes the arguments, _calls issues an async, sync or
 * stream request, and a decoder reads the result. Arguments are written as bare values, so their
 * order is part of the interface.
 */
#include "app/orvane_api/orvane_lib.h"

#include "app/orvane_api/api/ipc.h"

#include <QCoreApplication>

#include <atomic>

namespace ov {

namespace {

// Null until a callback is registered, and null again once runShutdown has taken it.
std::atomic<OrvaneShutdown> registeredShutdown{nullptr};

void runShutdown() {
    // Taking the pointer and clearing it in one step means a repeated run finds null and does
    // nothing.
    if (OrvaneShutdown shutdown = registeredShutdown.exchange(nullptr)) shutdown();
}

// The library's shutdown callback, registered once per process.
void registerShutdown(OrvaneShutdown shutdown) {
    static std::atomic<bool> registered{false};
    // Null is tested first, so a missing callback does not use up the single registration.
    if (!shutdown || registered.exchange(true)) return;
    // Stored before the routine is added, so runShutdown cannot find it still empty.
    registeredShutdown = shutdown;
    qAddPostRoutine(runShutdown);
}

// Both autostart operations send this constant, so the query and the change name the same entry.
const QString kEntryName = QStringLiteral("OstrelVeltra");

// These free functions give the reader and writer members a form that can be passed as element or
// result callables to writeList, writeOptional, readOptional and _calls.
void writeText(WireWriter& w, const QString& s) { w.writeText(s); }
QString readText(WireReader& r) { return r.readText(); }
std::optional<QString> readOptionalText(WireReader& r) { return r.readOptional(readText); }
bool readBool(WireReader& r) { return r.readBool(); }
auto noArguments = [](WireWriter&) {};

}  // namespace

OrvaneLib& OrvaneLib::instance() {
    static OrvaneLib lib;
    return lib;
}

QCoro::Task<void> OrvaneLib::init() {
    // The loader is a parameter of initWith, so the same start-up sequence can run over a
    // different binding.
    return initWith([] { return DispatchBinding::open(orvaneLibraryPath()); });
}

// Everything up to the assignment of _api may throw and leaves _api empty, so api keeps refusing.
// Being a coroutine, it delivers these errors to whoever awaits the task.
QCoro::Task<void> OrvaneLib::initWith(Loader load) {
    if (_api) throw BridgeStateError(QStringLiteral("The native bridge must not be initialised twice"));
    std::shared_ptr<DispatchBinding> binding = load();
    const int32_t version = binding->interfaceVersion();
    // Checked before the library receives any pointer from this side, since the other signatures
    // and operations are only known to fit at the same version.
    if (version != kOrvaneInterfaceVersion)
        throw BridgeStateError(QStringLiteral("The native library's interface version is out of step with the bindings: "
                                              "expected %1, the library has %2")
                                   .arg(kOrvaneInterfaceVersion)
                                   .arg(version));
    auto api = std::make_shared<OrvaneLibApiImpl>(binding);
    ChannelManager::instance();  // on the loop thread, before the library can post
    binding->setPostMessage(&ChannelManager::post);
    const OrvaneHostTable table{sizeof(OrvaneHostTable), uint32_t(kOrvaneInterfaceVersion)};
    if (const int32_t status = binding->initHostTable(table); status != 0)
        throw BridgeStateError(QStringLiteral("The native library refused the host interface table (status %1)").arg(status));
    // Comes after the table was accepted, so a refused start leaves no exit routine behind.
    registerShutdown(binding->shutdownCallback());
    // Set before the await: api already answers while initApp is still running, and a second init
    // in that time throws.
    _api = api;
    // The local api shares ownership, which keeps the object alive while this coroutine is
    // suspended.
    co_await api->initApp();
}

// The shared pointer returned by apiShared is a temporary; the reference stays valid because _api
// holds the object too.
OrvaneLibApiImpl& OrvaneLib::api() const { return *apiShared(); }

std::shared_ptr<OrvaneLibApiImpl> OrvaneLib::apiShared() const {
    if (!_api)
        throw BridgeStateError(QStringLiteral("The native bridge has not been initialised: await OrvaneLib.init first"));
    return _api;
}

bool isOrvaneLibInitialized() { return OrvaneLib::instance().isInitialized(); }

// ---------------------------------------------------------------------------------------------
// Named-pipe server

QCoro::Task<std::shared_ptr<IpcServer>> OrvaneLibApiImpl::ipcServerBind(QString name) {
    // Keeps this object alive across the await and is then passed on to the server object. The
    // name parameter is a value in the coroutine frame, so the lambda's reference to it holds as
    // well.
    auto self = shared_from_this();
    const RawHandle raw = co_await _calls.async(
        ORVANE_OP_IPC_SERVER_BIND, [&](WireWriter& w) { w.writeText(name); }, RawHandle::decode, raiseTextError);
    // The raw address gets its owner here: from now on NativeHandle gives back the reference.
    co_return std::make_shared<IpcServer>(
        self, std::make_shared<NativeHandle>(_calls.binding(), HandleType::ipcServer, raw));
}

// Not a coroutine: it returns the task from async, and its lambda refers to a parameter, so the
// arguments must be encoded before that parameter goes away.
QCoro::Task<void> OrvaneLibApiImpl::ipcServerClose(const std::shared_ptr<NativeHandle>& self) {
    return _calls.async(
        ORVANE_OP_IPC_SERVER_CLOSE, [&](WireWriter& w) { self->writeArgument(w); }, decodeNothing, nullptr);
}

BridgeStream<IpcEvent> OrvaneLibApiImpl::ipcServerEvents(const std::shared_ptr<NativeHandle>& self) {
    // A released handle fails here, before any channel is opened.
    (void)self->address();
    return _calls.stream(
        ORVANE_OP_IPC_SERVER_EVENTS,
        [&](WireWriter& w, const QString& sink) {
            // Adds a reference for the library on every run, so this lambda must run once per
            // request sent.
            self->writeArgument(w);
            w.writeText(sink);
        },
        IpcEvent::decode, raiseTextError);
}

// Unlike its neighbours it is synchronous: an error decoded by raiseTextError is thrown straight
// out of this call.
void OrvaneLibApiImpl::ipcServerSend(const std::shared_ptr<NativeHandle>& self, const QByteArray& bytes) {
    _calls.sync(
        ORVANE_OP_IPC_SERVER_SEND,
        [&](WireWriter& w) {
            self->writeArgument(w);
            w.writeBytes(bytes);
        },
        decodeNothing, raiseTextError);
}

// ---------------------------------------------------------------------------------------------
// System operations

QCoro::Task<std::optional<QString>> OrvaneLibApiImpl::appIconFile(QString programPath, quint32 size, QString cacheFolder) {
    return _calls.async(
        ORVANE_OP_APP_ICON_FILE,
        [&](WireWriter& w) {
            w.writeText(programPath);
            w.writeU32(size);
            w.writeText(cacheFolder);
        },
        readOptionalText, raiseTextError);
}

QCoro::Task<WifiSsidPermission> OrvaneLibApiImpl::checkWifiSsidPermission() {
    return _calls.async(ORVANE_OP_CHECK_WIFI_SSID_PERMISSION, noArguments, readEnum<WifiSsidPermission>, nullptr);
}

QCoro::Task<WifiSsidPermission> OrvaneLibApiImpl::requestWifiSsidPermission() {
    return _calls.async(ORVANE_OP_REQUEST_WIFI_SSID_PERMISSION, noArguments, readEnum<WifiSsidPermission>, nullptr);
}

QCoro::Task<std::optional<QString>> OrvaneLibApiImpl::currentWifiSsid() {
    // An absent name arrives as nullopt, which stays distinct from an empty string; a failure is
    // an exception.
    return _calls.async(ORVANE_OP_CURRENT_WIFI_SSID, noArguments, readOptionalText, raiseTextError);
}

QCoro::Task<QString> OrvaneLibApiImpl::evaluateScript(QString script, QString config) {
    return _calls.async(
        ORVANE_OP_EVALUATE_SCRIPT,
        [&](WireWriter& w) {
            w.writeText(script);
            w.writeText(config);
        },
        readText, raiseTextError);
}

QCoro::Task<void> OrvaneLibApiImpl::initApp() {
    return _calls.async(ORVANE_OP_INIT_APP, noArguments, decodeNothing, nullptr);
}

QCoro::Task<bool> OrvaneLibApiImpl::isAutostartEnabled(QString executablePath) {
    return _calls.async(
        ORVANE_OP_IS_AUTOSTART_ENABLED,
        [&](WireWriter& w) {
            w.writeText(kEntryName);
            w.writeText(executablePath);
        },
        readBool, nullptr);
}

BridgeStream<NetworkState> OrvaneLibApiImpl::networkChanges() {
    // The sink text comes from stream and is the whole request, so nothing has to be captured.
    return _calls.stream(
        ORVANE_OP_NETWORK_CHANGES, [](WireWriter& w, const QString& sink) { w.writeText(sink); }, NetworkState::decode,
        raiseTextError);
}

QCoro::Task<quint32> OrvaneLibApiImpl::osMajorVersion() {
    return _calls.async(
        ORVANE_OP_OS_MAJOR_VERSION, noArguments, [](WireReader& r) { return quint32(r.readU32()); }, nullptr);
}

std::optional<quint32> OrvaneLibApiImpl::readLocalMachineDword(const QString& keyPath, const QString& valueName) {
    return _calls.sync(
        ORVANE_OP_READ_LOCAL_MACHINE_DWORD,
        [&](WireWriter& w) {
            w.writeText(keyPath);
            // Key path first, then value name: both are texts, so a swap would compile and go
            // unnoticed here.
            w.writeText(valueName);
        },
        [](WireReader& r) { return r.readOptional([](WireReader& x) { return quint32(x.readU32()); }); }, nullptr);
}

QCoro::Task<bool> OrvaneLibApiImpl::registerUrlScheme(QString scheme, QString executablePath) {
    return _calls.async(
        ORVANE_OP_REGISTER_URL_SCHEME,
        [&](WireWriter& w) {
            w.writeText(scheme);
            w.writeText(executablePath);
        },
        readBool, nullptr);
}

QCoro::Task<bool> OrvaneLibApiImpl::setAutostart(QString executablePath, bool enabled) {
    return _calls.async(
        ORVANE_OP_SET_AUTOSTART,
        [&](WireWriter& w) {
            w.writeText(kEntryName);
            // The name fills two consecutive text fields. Dropping one as a duplicate would shift
            // the path and the flag: the request is name, name, path, enabled, while
            // isAutostartEnabled sends name, path.
            w.writeText(kEntryName);
            w.writeText(executablePath);
            w.writeBool(enabled);
        },
        readBool, nullptr);
}

QCoro::Task<bool> OrvaneLibApiImpl::startSystemProxy(quint32 port, QList<QString> bypass, std::optional<QString> pacScript) {
    return _calls.async(
        ORVANE_OP_START_SYSTEM_PROXY,
        [&](WireWriter& w) {
            w.writeU32(port);
            w.writeList(bypass, writeText);
            // nullopt and an empty script are encoded as different things, so callers without a
            // script should pass nullopt.
            w.writeOptional(pacScript, writeText);
        },
        readBool, nullptr);
}

QCoro::Task<bool> OrvaneLibApiImpl::stopSystemProxy() {
    return _calls.async(ORVANE_OP_STOP_SYSTEM_PROXY, noArguments, readBool, nullptr);
}

QCoro::Task<QList<QString>> OrvaneLibApiImpl::systemFontFamilies() {
    return _calls.async(
        ORVANE_OP_SYSTEM_FONT_FAMILIES, noArguments, [](WireReader& r) { return r.readList(readText, 4); }, raiseTextError);
}

QCoro::Task<std::optional<QByteArray>> OrvaneLibApiImpl::transcodeCharset(QByteArray bytes, QString label, bool lossy) {
    return _calls.async(
        ORVANE_OP_TRANSCODE_CHARSET,
        [&](WireWriter& w) {
            w.writeBytes(bytes);
            w.writeText(label);
            w.writeBool(lossy);
        },
        [](WireReader& r) { return r.readOptional([](WireReader& x) { return x.readBytes(); }); }, nullptr);
}

}  // namespace ov
