/*
 * Passes each IpcServer call, with the server's own handle, to the native API object; bind has no
 * server yet and takes that object from the OrvaneLib singleton.
 */
#include "app/orvane_api/api/ipc.h"

#include "app/orvane_api/orvane_lib.h"

namespace ov {

QCoro::Task<std::shared_ptr<IpcServer>> IpcServer::bind(QString name) {
    return OrvaneLib::instance().api().ipcServerBind(std::move(name));
}

QCoro::Task<void> IpcServer::close() { return _api->ipcServerClose(_handle); }

BridgeStream<IpcEvent> IpcServer::events() { return _api->ipcServerEvents(_handle); }

void IpcServer::send(const QByteArray& bytes) { _api->ipcServerSend(_handle, bytes); }

void IpcServer::send(const QList<int>& values) {
    QByteArray bytes;
    bytes.reserve(values.size());
    // Negative values wrap too: -1 & 0xff is 255, sent as FF.
    for (int v : values) bytes.append(char(v & 0xff));
    send(bytes);
}

}  // namespace ov
