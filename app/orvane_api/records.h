#pragma once

// Records and enumerations that cross the bridge for the pipe server and the system
// operations. Equal when of the same type with equal scalar and text fields; a field that
// holds a list (the bytes of an IpcEvent) compares by identity, the same shared data.

#include "app/common/record.h"
#include "app/orvane_api/wire.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace ov {

enum class IpcEventKind { connected, message, disconnected, failed };
enum class WifiSsidPermission { granted, denied, permanentlyDenied };

template<>
struct EnumTraits<IpcEventKind> {
    static constexpr std::string_view typeName = "IpcEventKind";
    static constexpr std::array<EnumEntry<IpcEventKind>, 4> entries{{
        {IpcEventKind::connected, "connected", "connected"},
        {IpcEventKind::message, "message", "message"},
        {IpcEventKind::disconnected, "disconnected", "disconnected"},
        {IpcEventKind::failed, "failed", "failed"},
    }};
};

template<>
struct EnumTraits<WifiSsidPermission> {
    static constexpr std::string_view typeName = "WifiSsidPermission";
    static constexpr std::array<EnumEntry<WifiSsidPermission>, 3> entries{{
        {WifiSsidPermission::granted, "granted", "granted"},
        {WifiSsidPermission::denied, "denied", "denied"},
        {WifiSsidPermission::permanentlyDenied, "permanentlyDenied", "permanentlyDenied"},
    }};
};

// An enumeration by its wire index.
template<RecordEnum E>
E readEnum(WireReader& reader) {
    constexpr auto values = enumValues<E>();
    return values[size_t(reader.readEnumIndex(int(values.size()), EnumTraits<E>::typeName.data()))];
}

template<RecordEnum E>
void writeEnum(WireWriter& writer, E value) {
    constexpr auto values = enumValues<E>();
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value) return writer.writeEnumIndex(int(i));
}

// One item of a pipe server's event stream.
struct IpcEvent {
    IpcEventKind kind = IpcEventKind::connected;
    std::optional<quint32> peerPid;  // with connected, when the library knows it
    QByteArray bytes;                // with message: one whole frame
    std::optional<QString> message;  // with disconnected (absent: clean) and failed

    friend bool operator==(const IpcEvent& a, const IpcEvent& b) {
        return a.kind == b.kind && a.peerPid == b.peerPid && a.bytes.isSharedWith(b.bytes) && a.message == b.message;
    }
    static IpcEvent decode(WireReader& reader);
};

struct NetworkState {
    bool wifi = false;  // a Wi-Fi connection is active
    bool vpn = false;   // a VPN connection is active

    friend bool operator==(const NetworkState&, const NetworkState&) = default;
    static NetworkState decode(WireReader& reader);
};

size_t qHash(const IpcEvent& event, size_t seed = 0) noexcept;
size_t qHash(const NetworkState& state, size_t seed = 0) noexcept;

// The text form, in the records' style: IpcEvent(kind: connected, peerPid: 42, ...).
QString textOf(const IpcEvent& event);
QString textOf(const NetworkState& state);

}  // namespace ov
