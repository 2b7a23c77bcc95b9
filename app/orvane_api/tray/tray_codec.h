#pragma once

// Turns a TraySpec into the wire items, numbered from kFirstTrayItemId in menu order
// (separators included), the map from id to item that holds the callbacks, and a signature:
// the compact JSON of everything the library is sent, so an unchanged tray is not sent again.
// Callbacks are not part of the signature.

#include "app/orvane_api/tray/tray_records.h"

#include <QHash>

namespace ov {

inline constexpr quint32 kFirstTrayItemId = 1024;

struct EncodedTray {
    QList<TrayItem> items;
    QHash<quint32, TrayMenuItem> callbacks;
    QString signature;
};

class TrayCodec final {
public:
    static EncodedTray encode(const TraySpec& spec);
};

}  // namespace ov
