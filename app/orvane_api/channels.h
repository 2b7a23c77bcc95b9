#pragma once

// Message channels on the UI event loop: the library posts reply and stream messages from its
// own threads; each is copied and delivered on the loop to its channel's receiver, in order of
// arrival. Messages for a closed channel are dropped (and the library is told so).

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <cstdint>
#include <functional>

namespace ov {

class ChannelManager final : public QObject {
public:
    using Receiver = std::function<void(const QByteArray&)>;

    // The process-wide manager, living on the thread that first asked for it (the UI loop).
    static ChannelManager& instance();

    // Loop thread only.
    int64_t open(Receiver receiver);
    void close(int64_t channel);
    bool isOpen(int64_t channel) const;

    // The host's posting function handed to the library; any thread.
    static int32_t post(int64_t channel, const uint8_t* data, int32_t length);

private:
    ChannelManager() = default;
    void deliver(int64_t channel, const QByteArray& message);

    mutable QMutex _mutex;  // guards _open and _next: post runs on the library's threads
    QSet<int64_t> _open;
    int64_t _next = 1;
    QHash<int64_t, Receiver> _receivers;  // loop thread only
};

}  // namespace ov
