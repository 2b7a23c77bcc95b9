#pragma once

// The three ways an operation is called. sync: encode, dispatch on this thread, decode the
// reply in place and free it. async: a one-shot channel gets the one reply, decoded on the
// loop. stream: a channel whose messages become the items of a BridgeStream; the setup call's
// own reply is not awaited.

#include "app/common/future.h"
#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/channels.h"
#include "app/orvane_api/library.h"
#include "app/orvane_api/reply.h"
#include "app/orvane_api/wire.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>

namespace ov {

// The library's allocator, so that a request buffer is handed over without a copy.
class LibraryAllocator final : public BufferAllocator {
public:
    explicit LibraryAllocator(DispatchBinding& binding) : _binding(binding) {}
    uint8_t* allocate(int32_t capacity) override;
    uint8_t* resize(uint8_t* buffer, int32_t oldCapacity, int32_t newCapacity) override;
    void release(uint8_t* buffer, int32_t capacity) override;

private:
    DispatchBinding& _binding;
};

namespace detail {

// Runs the encoder; a failure of another kind than the bridge's becomes a NativeFailure.
template<typename Encode>
void encodeRequest(WireWriter& writer, Encode& encode) {
    try {
        encode(writer);
    } catch (const BridgeError&) {
        throw;
    } catch (const std::exception& e) {
        throw NativeFailure(QStringLiteral("Encoding the request failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

template<typename R>
QCoro::Task<R> awaitResult(SharedFuture<R> future) {
    if constexpr (std::is_void_v<R>)
        co_await future;
    else
        co_return co_await future;
}

template<typename R, typename Decode>
void completeFrom(Completer<R>& completer, const QByteArray& message, Decode& decode, ErrorDecoder error) {
    try {
        if constexpr (std::is_void_v<R>) {
            decodeReply(message, decode, error);
            completer.complete();
        } else {
            completer.complete(decodeReply(message, decode, error));
        }
    } catch (const StreamClosed&) {
        completer.completeError(std::make_exception_ptr(
            BridgeProtocolError(QStringLiteral("A close reply to a call that is not a stream"), message)));
    } catch (...) {
        completer.completeError(std::current_exception());
    }
}

}  // namespace detail

class CallHandler {
public:
    explicit CallHandler(std::shared_ptr<DispatchBinding> binding)
        : _binding(std::move(binding)), _allocator(*_binding) {}

    const std::shared_ptr<DispatchBinding>& binding() const { return _binding; }

    template<typename Encode, typename Decode>
    auto sync(int32_t operation, Encode encode, Decode decode, ErrorDecoder error) {
        WireWriter writer(_allocator);
        detail::encodeRequest(writer, encode);
        const WireWriter::Buffer request = writer.take();
        const OrvaneReply reply = _binding->dispatchSync(operation, request.data, request.capacity, request.length);
        struct Free {
            DispatchBinding& binding;
            OrvaneReply reply;
            ~Free() { binding.freeBuffer(reply.data, reply.length); }
        } freeAfter{*_binding, reply};
        if (!reply.data || reply.length < 0)
            throw BridgeProtocolError(QStringLiteral("The library returned no reply"), {});
        try {
            return decodeReply(reply.data, reply.length, decode, error);
        } catch (const StreamClosed&) {
            throw BridgeProtocolError(QStringLiteral("A close reply to a call that is not a stream"),
                                      QByteArray(reinterpret_cast<const char*>(reply.data), reply.length));
        }
    }

    template<typename Encode, typename Decode>
    auto async(int32_t operation, Encode encode, Decode decode, ErrorDecoder error)
        -> QCoro::Task<decltype(decode(std::declval<WireReader&>()))> {
        using R = decltype(decode(std::declval<WireReader&>()));
        Completer<R> completer;
        ChannelManager& channels = ChannelManager::instance();
        try {
            WireWriter writer(_allocator);
            detail::encodeRequest(writer, encode);
            auto id = std::make_shared<int64_t>(0);
            const int64_t channel = channels.open([completer, decode, error, id, &channels](const QByteArray& message) mutable {
                // One reply closes the channel.
                channels.close(*id);
                detail::completeFrom(completer, message, decode, error);
            });
            *id = channel;
            const WireWriter::Buffer request = writer.take();
            _binding->dispatch(operation, channel, request.data, request.capacity, request.length);
        } catch (...) {
            completer.completeError(std::current_exception());
        }
        return detail::awaitResult(completer.future());
    }

    // `encode(writer, sink)` writes the arguments with the sink text at its place.
    template<typename Encode, typename Decode>
    auto stream(int32_t operation, Encode encode, Decode decode, ErrorDecoder itemError)
        -> BridgeStream<decltype(decode(std::declval<WireReader&>()))> {
        using T = decltype(decode(std::declval<WireReader&>()));
        BridgeStream<T> stream;
        ChannelManager& channels = ChannelManager::instance();
        const int64_t channel = channels.open([stream, decode, itemError](const QByteArray& message) mutable {
            try {
                stream.add(decodeReply(message, decode, itemError));
            } catch (const StreamClosed&) {
                stream.close();
            } catch (...) {
                stream.fail(std::current_exception());
            }
        });
        stream.setOnEnd([channel, &channels] { channels.close(channel); });
        const QString sink = QString::number(channel);
        // The setup call's reply is not awaited; a failure surfaces as an unobserved task.
        async(
            operation, [&](WireWriter& w) { encode(w, sink); }, decodeNothing, nullptr);
        return stream;
    }

private:
    std::shared_ptr<DispatchBinding> _binding;
    LibraryAllocator _allocator;
};

}  // namespace ov
