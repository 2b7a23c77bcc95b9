#include "app/orvane_api/reply.h"

namespace ov {

void raiseTextError(WireReader& reader) { throw NativeError(reader.readText()); }

ReplyAction readReplyAction(WireReader& reader, const uint8_t* data, qsizetype size) {
    if (reader.remaining() == 0)
        throw BridgeProtocolError(QStringLiteral("Empty reply: no action byte"), {});
    const uint8_t action = reader.readU8();
    if (action > 3)
        throw BridgeProtocolError(QStringLiteral("Unknown reply action %1").arg(action),
                                  QByteArray(reinterpret_cast<const char*>(data), size));
    return static_cast<ReplyAction>(action);
}

}  // namespace ov
