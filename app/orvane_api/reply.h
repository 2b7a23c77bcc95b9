#pragma once

// Reply framing of the native bridge and the failures it raises. Every reply message starts
// with an action byte: 0 success (the result follows), 1 error (the operation's error value),
// 2 close (ends a stream), 3 panic (the library's failure text).

#include "app/orvane_api/wire.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ov {

// The bridge is not in the state the call needs (not initialised, initialised twice, another
// interface version).
class BridgeStateError final : public BridgeError {
public:
    using BridgeError::BridgeError;
};

// The library failed (a panic reply), or a request could not be encoded.
class NativeFailure final : public BridgeError {
public:
    using BridgeError::BridgeError;
};

// A reply that breaks the framing: an unknown action byte, or an error for an operation that
// declares no error value. Carries the reply's bytes.
class BridgeProtocolError final : public BridgeError {
public:
    BridgeProtocolError(const QString& message, QByteArray reply) : BridgeError(message), _reply(std::move(reply)) {}
    const QByteArray& reply() const noexcept { return _reply; }

private:
    QByteArray _reply;
};

// An operation's text error value, raised as the text itself.
class NativeError final : public BridgeError {
public:
    using BridgeError::BridgeError;
};

// A handle used after its release.
class HandleReleasedError final : public BridgeError {
public:
    explicit HandleReleasedError(const char* typeName)
        : BridgeError(QStringLiteral("The %1 handle has been released").arg(QLatin1String(typeName))) {}
};

// The close action: the end of a stream. Raised by the decoder, meaningful only to streams.
struct StreamClosed final {};

enum class ReplyAction : uint8_t { success = 0, error = 1, close = 2, panic = 3 };

// Reads an operation's error value and raises it. Null for an operation without one.
using ErrorDecoder = void (*)(WireReader&);

// The error decoder of operations whose error value is a text: raises NativeError.
[[noreturn]] void raiseTextError(WireReader& reader);

// Reads the action byte; anything but 0 to 3 is a BridgeProtocolError.
ReplyAction readReplyAction(WireReader& reader, const uint8_t* data, qsizetype size);

// Decodes one reply: the result on success; raises the error value, StreamClosed or a
// NativeFailure otherwise. Bytes after the result are ignored.
template<typename Decode>
auto decodeReply(const uint8_t* data, qsizetype size, Decode decodeResult, ErrorDecoder decodeError)
    -> decltype(decodeResult(std::declval<WireReader&>())) {
    WireReader reader(data, size);
    switch (readReplyAction(reader, data, size)) {
    case ReplyAction::success:
        return decodeResult(reader);
    case ReplyAction::error:
        if (!decodeError)
            throw BridgeProtocolError(QStringLiteral("Error reply for an operation without an error value"),
                                      QByteArray(reinterpret_cast<const char*>(data), size));
        decodeError(reader);
        throw BridgeProtocolError(QStringLiteral("The error decoder returned"), {});
    case ReplyAction::close:
        throw StreamClosed{};
    case ReplyAction::panic:
        throw NativeFailure(reader.readText());
    }
    throw BridgeProtocolError(QStringLiteral("Unreachable action"), {});
}

template<typename Decode>
auto decodeReply(const QByteArray& reply, Decode decodeResult, ErrorDecoder decodeError) {
    return decodeReply(reinterpret_cast<const uint8_t*>(reply.constData()), reply.size(), decodeResult, decodeError);
}

// Result decoder of operations with no result.
inline void decodeNothing(WireReader&) {}

}  // namespace ov
