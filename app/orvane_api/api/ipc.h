#pragma once

// The named-pipe server the core connects to. One IpcServer stands for one bound server under
// one name; its events stream says when a client connected (with its process id), each whole
// frame it sent, and when it went away. Dropping the server: close(), then cancel the events
// subscription; the handle's reference goes with the object.

#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/handle.h"
#include "app/orvane_api/records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace ov {

class OrvaneLibApiImpl;

class IpcServer final {
public:
    IpcServer(std::shared_ptr<OrvaneLibApiImpl> api, std::shared_ptr<NativeHandle> handle)
        : _api(std::move(api)), _handle(std::move(handle)) {}

    // Binds the server under the full pipe name; the reply comes once it listens. Raises the
    // library's error text as NativeError.
    static QCoro::Task<std::shared_ptr<IpcServer>> bind(QString name);

    QCoro::Task<void> close();
    // The events, buffered from this call on until the subscriber listens.
    BridgeStream<IpcEvent> events();
    // Sends one frame to the connected client; NativeError when none is connected.
    void send(const QByteArray& bytes);
    // Any list of values: each cut to its low 8 bits (256 and 65 send 00 and 41).
    void send(const QList<int>& values);

    void release() { _handle->release(); }
    const NativeHandle& handle() const { return *_handle; }

private:
    std::shared_ptr<OrvaneLibApiImpl> _api;
    std::shared_ptr<NativeHandle> _handle;
};

}  // namespace ov
