#pragma once

// Finding, opening and binding the native library. The library is opened only from the folder
// of the running executable: never from the working folder and never from a folder an
// environment variable names (debug builds alone honour OV_ORVANE_API_DIR, for development).

#include "platform/native/orvane_api.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace ov {

inline constexpr char kOrvaneLibraryFile[] = ORVANE_API_LIBRARY_FILE;

// The interface version this side was built against.
inline constexpr int32_t kOrvaneInterfaceVersion = ORVANE_API_VERSION;

// The full path the library is opened from: the executable's folder and kOrvaneLibraryFile.
QString orvaneLibraryPath();

enum class HandleType { ipcServer, ropeBridge, ropeUpload };
const char* handleTypeName(HandleType type);

// The library's entry points, looked up by name on first use. A missing one fails with a
// BridgeError that says the library may not have been loaded correctly and how it was loaded.
class DispatchBinding {
public:
    using Resolver = std::function<void*(const char* name)>;
    DispatchBinding(Resolver resolve, QString loadedAs, std::shared_ptr<void> keepAlive = {});

    // Opens the library file (the loader's error names the file) and binds it.
    static std::shared_ptr<DispatchBinding> open(const QString& path);

    int32_t interfaceVersion();
    void dispatch(int32_t operation, int64_t channel, uint8_t* buffer, int32_t capacity, int32_t length);
    OrvaneReply dispatchSync(int32_t operation, uint8_t* buffer, int32_t capacity, int32_t length);
    uint8_t* allocate(int32_t capacity);
    uint8_t* resize(uint8_t* buffer, int32_t oldCapacity, int32_t newCapacity);
    // Frees a reply, and a request buffer that was never dispatched: both are the library's.
    void freeBuffer(uint8_t* data, int32_t length);
    void setPostMessage(OrvanePostMessage post);
    int32_t initHostTable(const OrvaneHostTable& table);
    OrvaneShutdown shutdownCallback();
    void retain(HandleType type, const void* object);
    void release(HandleType type, const void* object);

    const QString& loadedAs() const { return _loadedAs; }

private:
    void* entry(const char* name);
    template<typename F>
    F fn(const char* name) {
        return reinterpret_cast<F>(entry(name));
    }

    Resolver _resolve;
    QString _loadedAs;
    std::shared_ptr<void> _keepAlive;
    std::mutex _mutex;  // handles may be released off the event loop
    QHash<QByteArray, void*> _entries;
};

}  // namespace ov
