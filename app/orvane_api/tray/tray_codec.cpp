#include "app/orvane_api/tray/tray_codec.h"

#include "app/common/json.h"
#include "app/orvane_api/records.h"

namespace ov {

namespace {

std::optional<QString> presentShortcut(const std::optional<QString>& s) {
    return s && !s->isEmpty() ? s : std::nullopt;
}

TrayItem wireItem(quint32 id, const TrayMenuItem& item) {
    TrayItem w;
    w.id = id;
    if (const auto* a = std::get_if<TrayMenuAction>(&item)) {
        w.kind = TrayItemKind::action;
        w.label = a->label;
        w.shortcut = presentShortcut(a->shortcut);
    } else if (const auto* c = std::get_if<TrayMenuCheckbox>(&item)) {
        w.kind = TrayItemKind::checkbox;
        w.label = c->label;
        w.shortcut = presentShortcut(c->shortcut);
        w.checked = c->checked;
    } else {
        w.kind = TrayItemKind::separator;
    }
    return w;
}

Json itemJson(const TrayItem& w) {
    return Json::array({w.id, enumName(w.kind).toStdString(), w.label.toStdString(),
                        w.shortcut ? Json(w.shortcut->toStdString()) : Json(nullptr), w.enabled, w.checked, Json::array()});
}

}  // namespace

EncodedTray TrayCodec::encode(const TraySpec& spec) {
    EncodedTray out;
    Json items = Json::array();
    quint32 id = kFirstTrayItemId;
    for (const TrayMenuItem& item : spec.menu) {
        TrayItem w = wireItem(id, item);
        items.push_back(itemJson(w));
        out.items.append(std::move(w));
        out.callbacks.insert(id, item);
        ++id;
    }
    const char* position = spec.icon.position == TrayIconPlacement::trailing ? "trailing" : "leading";
    const Json signature =
        Json::array({spec.icon.path.toStdString(), false, 16, position, spec.title.toStdString(), std::move(items)});
    out.signature = QString::fromStdString(signature.dump());
    return out;
}

void TrayItem::encode(WireWriter& w) const {
    w.writeU32(id);
    writeEnum(w, kind);
    w.writeText(label);
    w.writeOptional(shortcut, [](WireWriter& x, const QString& s) { x.writeText(s); });
    w.writeBool(enabled);
    w.writeBool(checked);
    w.writeList(children, [](WireWriter& x, const TrayItem& c) { c.encode(x); });
}

void TrayImage::encode(WireWriter& w) const {
    w.writeText(path);
    w.writeList(images, [](WireWriter& x, const QByteArray& b) { x.writeBytes(b); });
    w.writeBool(flag);
    w.writeU32(size);
    writeEnum(w, placement);
}

void TrayContent::encode(WireWriter& w) const {
    w.writeText(id);
    image.encode(w);
    w.writeText(title);
    w.writeText(tooltip);
    w.writeList(items, [](WireWriter& x, const TrayItem& i) { i.encode(x); });
}

TraySignal TraySignal::decode(WireReader& r) {
    TraySignal s;
    s.kind = readEnum<TraySignalKind>(r);
    s.itemId = r.readU32();
    return s;
}

}  // namespace ov
