#include "app/orvane_api/records.h"

namespace ov {

IpcEvent IpcEvent::decode(WireReader& reader) {
    IpcEvent e;
    e.kind = readEnum<IpcEventKind>(reader);
    e.peerPid = reader.readOptional([](WireReader& r) { return r.readU32(); });
    e.bytes = reader.readBytes();
    e.message = reader.readOptional([](WireReader& r) { return r.readText(); });
    return e;
}

NetworkState NetworkState::decode(WireReader& reader) {
    NetworkState s;
    s.wifi = reader.readBool();
    s.vpn = reader.readBool();
    return s;
}

size_t qHash(const IpcEvent& e, size_t seed) noexcept {
    return ::qHash(int(e.kind), seed) ^ ::qHash(e.peerPid.value_or(0), seed) ^
           ::qHash(reinterpret_cast<quintptr>(e.bytes.constData()), seed) ^ ::qHash(e.message.value_or(QString()), seed);
}

size_t qHash(const NetworkState& s, size_t seed) noexcept {
    return ::qHash(s.wifi, seed) ^ ::qHash(s.vpn, seed);
}

QString textOf(const IpcEvent& e) {
    return QStringLiteral("IpcEvent(kind: %1, peerPid: %2, bytes: [%3 bytes], message: %4)")
        .arg(QLatin1String(enumEntry(e.kind)->name.data()),
             e.peerPid ? QString::number(*e.peerPid) : QStringLiteral("null"), QString::number(e.bytes.size()),
             e.message.value_or(QStringLiteral("null")));
}

QString textOf(const NetworkState& s) {
    return QStringLiteral("NetworkState(wifi: %1, vpn: %2)")
        .arg(s.wifi ? QStringLiteral("true") : QStringLiteral("false"), s.vpn ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace ov
