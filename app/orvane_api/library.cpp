/*
 * Locates the native library, opens it and forwards typed calls to its entry points. Each
 * forwarding method asks fn for a symbol by name; entry resolves it through the stored resolver on
 * first use, caches the address and throws a BridgeError if there is none. open supplies a dlsym
 * resolver, but the constructor accepts another one. Handle reference counts take the same path,
 * with the symbol name chosen by handle type.
 */
#include "app/orvane_api/library.h"

#include "app/orvane_api/reply.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdlib>

namespace ov {

QString orvaneLibraryPath() {
#ifndef NDEBUG
    // An empty variable counts as unset and falls through to the executable's folder.
    if (const char* dir = std::getenv("OV_ORVANE_API_DIR"); dir && *dir)
        return QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(kOrvaneLibraryFile));
#endif
    // /proc/self/exe, not argv[0] or the working folder: the folder the program really runs from.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // canonicalFilePath has resolved the link, so a program at /opt/app/bin/tool looks in
    // /opt/app/bin.
    return QFileInfo(exe).absoluteDir().filePath(QLatin1String(kOrvaneLibraryFile));
}

const char* handleTypeName(HandleType type) {
    switch (type) {
    case HandleType::ipcServer:
        return "IpcServer";
    case HandleType::ropeBridge:
        return "RopeBridge";
    case HandleType::ropeUpload:
        return "RopeUpload";
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn about a forgotten case.
    return "handle";
}

DispatchBinding::DispatchBinding(Resolver resolve, QString loadedAs, std::shared_ptr<void> keepAlive)
    : _resolve(std::move(resolve)), _loadedAs(std::move(loadedAs)), _keepAlive(std::move(keepAlive)) {}

std::shared_ptr<DispatchBinding> DispatchBinding::open(const QString& path) {
    // An absolute path: dlopen never searches for it.
    const QByteArray native = QFile::encodeName(path);
    // RTLD_NOW makes unresolved functions fail here instead of at some later call. RTLD_LOCAL
    // keeps the library's symbols out of global lookup, so they are fetched through this handle.
    void* handle = ::dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a local: dlerror clears its message, and a second call would return null.
        const char* why = ::dlerror();
        throw BridgeError(QStringLiteral("Failed to load the native library %1: %2")
                              .arg(path, why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error")));
    }
    // The library stays loaded for the process: its threads may still run at exit.
    std::shared_ptr<void> keep(handle, [](void*) {});
    return std::make_shared<DispatchBinding>([handle](const char* name) { return ::dlsym(handle, name); },
                                             QStringLiteral("opened by full path %1").arg(path), keep);
}

// The lock covers lookup and caching, not the call made through the address. The resolver runs
// while it is held and must not call back into this binding, as std::mutex is not recursive.
// Failures are not cached, so a missing name is looked up again next time.
void* DispatchBinding::entry(const char* name) {
    std::lock_guard lock(_mutex);
    auto it = _entries.constFind(QByteArray(name));
    if (it != _entries.constEnd()) return *it;
    void* address = _resolve(name);
    if (!address)
        throw BridgeError(QStringLiteral("Entry point %1 not found in the native library; the library may not have been "
                                         "loaded correctly (%2)")
                              .arg(QLatin1String(name), _loadedAs));
    _entries.insert(QByteArray(name), address);
    return address;
}

// The function type is spelled out by hand, so it does not follow a change to the library's
// declaration as the decltype calls below do.
int32_t DispatchBinding::interfaceVersion() { return fn<int32_t (*)()>("orvane_api_version")(); }

void DispatchBinding::dispatch(int32_t operation, int64_t channel, uint8_t* buffer, int32_t capacity, int32_t length) {
    // decltype only borrows the declared signature; the address still comes from the resolver,
    // with no link-time use of the symbol.
    fn<decltype(&orvane_api_dispatch)>("orvane_api_dispatch")(operation, channel, buffer, capacity, length);
}

OrvaneReply DispatchBinding::dispatchSync(int32_t operation, uint8_t* buffer, int32_t capacity, int32_t length) {
    return fn<decltype(&orvane_api_dispatch_sync)>("orvane_api_dispatch_sync")(operation, buffer, capacity, length);
}

uint8_t* DispatchBinding::allocate(int32_t capacity) {
    return fn<decltype(&orvane_api_buffer_alloc)>("orvane_api_buffer_alloc")(capacity);
}

uint8_t* DispatchBinding::resize(uint8_t* buffer, int32_t oldCapacity, int32_t newCapacity) {
    return fn<decltype(&orvane_api_buffer_resize)>("orvane_api_buffer_resize")(buffer, oldCapacity, newCapacity);
}

void DispatchBinding::freeBuffer(uint8_t* data, int32_t length) {
    fn<decltype(&orvane_api_reply_free)>("orvane_api_reply_free")(data, length);
}

void DispatchBinding::setPostMessage(OrvanePostMessage post) {
    fn<decltype(&orvane_api_set_post_message)>("orvane_api_set_post_message")(post);
}

int32_t DispatchBinding::initHostTable(const OrvaneHostTable& table) {
    return fn<decltype(&orvane_api_init_host_table)>("orvane_api_init_host_table")(&table);
}

OrvaneShutdown DispatchBinding::shutdownCallback() {
    return fn<decltype(&orvane_api_shutdown_callback)>("orvane_api_shutdown_callback")();
}

namespace {

// The reference-count entry points of a handle type.
std::pair<const char*, const char*> refcountEntries(HandleType type) {
    // First the retain name, then the release name; retain and release below rely on that order.
    switch (type) {
    case HandleType::ipcServer:
        return {"orvane_api_ipc_server_retain", "orvane_api_ipc_server_release"};
    case HandleType::ropeBridge:
        return {"orvane_api_rope_bridge_retain", "orvane_api_rope_bridge_release"};
    case HandleType::ropeUpload:
        return {"orvane_api_rope_upload_retain", "orvane_api_rope_upload_release"};
    }
    return {"", ""};
}

}  // namespace

void DispatchBinding::retain(HandleType type, const void* object) {
    fn<void (*)(const void*)>(refcountEntries(type).first)(object);
}

void DispatchBinding::release(HandleType type, const void* object) {
    fn<void (*)(const void*)>(refcountEntries(type).second)(object);
}

}  // namespace ov
