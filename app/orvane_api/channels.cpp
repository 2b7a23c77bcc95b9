/*
 * Hands out numbered channels and carries each posted message to the receiver registered under its
 * number. post checks the open set under the mutex and queues deliver on the manager's own thread,
 * where the receiver table is read without a lock.
 */
#include "app/orvane_api/channels.h"

#include <QMetaObject>

namespace ov {

ChannelManager& ChannelManager::instance() {
    // Never destroyed: library threads may still post while the process exits.
    static ChannelManager* manager = new ChannelManager();
    return *manager;
}

int64_t ChannelManager::open(Receiver receiver) {
    QMutexLocker lock(&_mutex);
    const int64_t id = _next++;
    _open.insert(id);
    _receivers.insert(id, std::move(receiver));
    return id;
}

void ChannelManager::close(int64_t channel) {
    {
        QMutexLocker lock(&_mutex);
        _open.remove(channel);
    }
    _receivers.remove(channel);
}

bool ChannelManager::isOpen(int64_t channel) const {
    QMutexLocker lock(&_mutex);
    return _open.contains(channel);
}

int32_t ChannelManager::post(int64_t channel, const uint8_t* data, int32_t length) {
    ChannelManager& self = instance();
    if (!self.isOpen(channel) || length < 0) return 0;
    // Copied now, because the queued call may run after post has returned and the caller's bytes
    // are gone.
    QByteArray message(reinterpret_cast<const char*>(data), length);
    QMetaObject::invokeMethod(
        &self, [&self, channel, message] { self.deliver(channel, message); }, Qt::QueuedConnection);
    return 1;
}

void ChannelManager::deliver(int64_t channel, const QByteArray& message) {
    auto it = _receivers.find(channel);
    // A message queued before close ends here, although post returned 1 for it.
    if (it == _receivers.end()) return;
    // A copy: the receiver may close its own channel.
    Receiver receiver = *it;
    receiver(message);
}

}  // namespace ov
