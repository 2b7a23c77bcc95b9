#pragma once

// The tray's records on the wire (what showTray takes and traySignals gives) and the app's
// description of a tray that the codec turns into them.

#include "app/common/record.h"
#include "app/orvane_api/wire.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace ov {

enum class TrayItemKind { action, checkbox, separator };
enum class TrayIconPlacement { leading, trailing };
enum class TraySignalKind { iconActivated, menuRequested, itemSelected };

template<>
struct EnumTraits<TrayItemKind> {
    static constexpr std::string_view typeName = "TrayItemKind";
    static constexpr std::array<EnumEntry<TrayItemKind>, 3> entries{{
        {TrayItemKind::action, "action", "action"},
        {TrayItemKind::checkbox, "checkbox", "checkbox"},
        {TrayItemKind::separator, "separator", "separator"},
    }};
};

template<>
struct EnumTraits<TrayIconPlacement> {
    static constexpr std::string_view typeName = "TrayIconPlacement";
    static constexpr std::array<EnumEntry<TrayIconPlacement>, 2> entries{{
        {TrayIconPlacement::leading, "leading", "leading"},
        {TrayIconPlacement::trailing, "trailing", "trailing"},
    }};
};

template<>
struct EnumTraits<TraySignalKind> {
    static constexpr std::string_view typeName = "TraySignalKind";
    static constexpr std::array<EnumEntry<TraySignalKind>, 3> entries{{
        {TraySignalKind::iconActivated, "iconActivated", "iconActivated"},
        {TraySignalKind::menuRequested, "menuRequested", "menuRequested"},
        {TraySignalKind::itemSelected, "itemSelected", "itemSelected"},
    }};
};

struct TrayItem {
    quint32 id = 0;
    TrayItemKind kind = TrayItemKind::action;
    QString label;
    std::optional<QString> shortcut;
    bool enabled = true;
    bool checked = false;
    QList<TrayItem> children;  // always empty; compared by identity

    friend bool operator==(const TrayItem& a, const TrayItem& b) {
        return a.id == b.id && a.kind == b.kind && a.label == b.label && a.shortcut == b.shortcut && a.enabled == b.enabled &&
               a.checked == b.checked && a.children.isSharedWith(b.children);
    }
    void encode(WireWriter& writer) const;
};

struct TrayImage {
    QString path;
    QList<QByteArray> images;  // compared by identity
    bool flag = false;
    quint32 size = 16;
    TrayIconPlacement placement = TrayIconPlacement::leading;

    friend bool operator==(const TrayImage& a, const TrayImage& b) {
        return a.path == b.path && a.images.isSharedWith(b.images) && a.flag == b.flag && a.size == b.size &&
               a.placement == b.placement;
    }
    void encode(WireWriter& writer) const;
};

struct TrayContent {
    QString id;  // the running executable's file name without its extension
    TrayImage image;
    QString title;
    QString tooltip;
    QList<TrayItem> items;  // compared by identity

    friend bool operator==(const TrayContent& a, const TrayContent& b) {
        return a.id == b.id && a.image == b.image && a.title == b.title && a.tooltip == b.tooltip && a.items.isSharedWith(b.items);
    }
    void encode(WireWriter& writer) const;
};

struct TraySignal {
    TraySignalKind kind = TraySignalKind::iconActivated;
    quint32 itemId = 0;  // with itemSelected

    friend bool operator==(const TraySignal&, const TraySignal&) = default;
    static TraySignal decode(WireReader& reader);
};

// ---------------------------------------------------------------------------------------------
// The app's description

struct TrayIcon {
    QString path;  // below the UI engine's asset folder
    bool flag = false;
    quint32 size = 16;
    TrayIconPlacement position = TrayIconPlacement::leading;
};

struct TrayMenuAction {
    QString label;
    std::optional<QString> shortcut;
    bool enabled = true;
    std::function<void()> onTap;
};

struct TrayMenuCheckbox {
    QString label;
    bool checked = false;
    std::optional<QString> shortcut;
    bool enabled = true;
    std::function<void()> onChanged;  // may be empty
};

struct TrayMenuSeparator {};

using TrayMenuItem = std::variant<TrayMenuAction, TrayMenuCheckbox, TrayMenuSeparator>;

struct TraySpec {
    TrayIcon icon;
    QString title;
    QList<TrayMenuItem> menu;
};

}  // namespace ov
