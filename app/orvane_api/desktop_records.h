/*
 * Gives window and hot-key data their C++ shape: enums with compile-time name tables, and plain
 * structs that cross the wire. Bounds, points, displays and hot-key failures are decoded from the
 * library's bytes, while a hot-key spec is encoded towards it. The structs have equality and
 * matching hash functions, so they can serve as QHash keys.
 */
#pragma once

// Records and enumerations of the window and hot-key operations. Equal when all fields are
// equal; a list field (the modifiers of a HotKeySpec) compares by identity, the same shared
// list. Geometry is in the library's window units, the same for bounds, displays and cursor.

#include "app/common/record.h"
#include "app/orvane_api/wire.h"

#include <QHash>
#include <QList>
#include <QString>

namespace ov {

// A new signal also needs a row in the EnumTraits table below, which is kept by hand.
enum class WindowSignal {
    close,
    maximize,
    unmaximize,
    minimize,
    restore,
    geometryChanged,
    enterFullScreen,
    leaveFullScreen,
    shouldTerminate,
    activate,
    lifecycleHidden,
    lifecycleInactive,
    lifecycleResumed,
    screensUnseen,
    screensSeen,
};
enum class WindowEffect { none, mica, blur };
enum class WindowBrightness { light, dark };
enum class TitleBarStyle { normal, hidden };
// HotKeySpec::encode writes these one at a time through writeEnum, in list order.
enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };

// Has to be visible before any code uses EnumTraits<WindowSignal>, so it stays in the header
// beside the enum.
template<>
struct EnumTraits<WindowSignal> {
    static constexpr std::string_view typeName = "WindowSignal";
    // The count is part of the type: a sixteenth row does not compile until 15 is raised.
    static constexpr std::array<EnumEntry<WindowSignal>, 15> entries{{
        {WindowSignal::close, "close", "close"},
        {WindowSignal::maximize, "maximize", "maximize"},
        {WindowSignal::unmaximize, "unmaximize", "unmaximize"},
        {WindowSignal::minimize, "minimize", "minimize"},
        {WindowSignal::restore, "restore", "restore"},
        {WindowSignal::geometryChanged, "geometryChanged", "geometryChanged"},
        {WindowSignal::enterFullScreen, "enterFullScreen", "enterFullScreen"},
        {WindowSignal::leaveFullScreen, "leaveFullScreen", "leaveFullScreen"},
        {WindowSignal::shouldTerminate, "shouldTerminate", "shouldTerminate"},
        {WindowSignal::activate, "activate", "activate"},
        {WindowSignal::lifecycleHidden, "lifecycleHidden", "lifecycleHidden"},
        {WindowSignal::lifecycleInactive, "lifecycleInactive", "lifecycleInactive"},
        {WindowSignal::lifecycleResumed, "lifecycleResumed", "lifecycleResumed"},
        {WindowSignal::screensUnseen, "screensUnseen", "screensUnseen"},
        {WindowSignal::screensSeen, "screensSeen", "screensSeen"},
    }};
};

template<>
struct EnumTraits<WindowEffect> {
    static constexpr std::string_view typeName = "WindowEffect";
    static constexpr std::array<EnumEntry<WindowEffect>, 3> entries{{
        {WindowEffect::none, "none", "none"},
        {WindowEffect::mica, "mica", "mica"},
        {WindowEffect::blur, "blur", "blur"},
    }};
};

template<>
struct EnumTraits<WindowBrightness> {
    static constexpr std::string_view typeName = "WindowBrightness";
    static constexpr std::array<EnumEntry<WindowBrightness>, 2> entries{{
        {WindowBrightness::light, "light", "light"},
        {WindowBrightness::dark, "dark", "dark"},
    }};
};

template<>
struct EnumTraits<TitleBarStyle> {
    static constexpr std::string_view typeName = "TitleBarStyle";
    static constexpr std::array<EnumEntry<TitleBarStyle>, 2> entries{{
        {TitleBarStyle::normal, "normal", "normal"},
        {TitleBarStyle::hidden, "hidden", "hidden"},
    }};
};

template<>
struct EnumTraits<HotKeyModifier> {
    static constexpr std::string_view typeName = "HotKeyModifier";
    static constexpr std::array<EnumEntry<HotKeyModifier>, 6> entries{{
        {HotKeyModifier::alt, "alt", "alt"},
        {HotKeyModifier::capsLock, "capsLock", "capsLock"},
        {HotKeyModifier::control, "control", "control"},
        {HotKeyModifier::fn, "fn", "fn"},
        {HotKeyModifier::meta, "meta", "meta"},
        {HotKeyModifier::shift, "shift", "shift"},
    }};
};

// Starts as an empty rectangle at the origin until decode fills it.
struct WindowBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // Compares the doubles exactly, with no tolerance: a width of 800 and one of 800.0001 make the
    // bounds unequal.
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
    static WindowBounds decode(WireReader& reader);
};

struct WindowPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
    static WindowPoint decode(WireReader& reader);
};

// On a 1920 by 1080 display with a 40-unit panel along the bottom, bounds has height 1080 and
// workArea height 1040.
struct WindowDisplay {
    WindowBounds bounds;
    WindowBounds workArea;  // the part not covered by panels
    double scaleFactor = 1;
    bool isPrimary = false;
    // Goes through the equality of WindowBounds, so a panel that only changes workArea already
    // makes two displays unequal.
    friend bool operator==(const WindowDisplay&, const WindowDisplay&) = default;
    static WindowDisplay decode(WireReader& reader);
};

struct HotKeySpec {
    quint32 action = 0;  // index of the hot action, 0 to 11
    quint32 key = 0;     // USB HID usage
    QList<HotKeyModifier> modifiers;
    // Written out because a defaulted comparison would compare the modifiers by content. A copied
    // spec shares its list and is equal; two specs that each build their own {control, shift} are
    // not. Changing a shared list, or taking a non-const iterator from it, detaches it and ends
    // the equality.
    friend bool operator==(const HotKeySpec& a, const HotKeySpec& b) {
        return a.action == b.action && a.key == b.key && a.modifiers.isSharedWith(b.modifiers);
    }
    void encode(WireWriter& writer) const;
};

struct HotKeyFailure {
    quint32 action = 0;
    QString message;
    friend bool operator==(const HotKeyFailure&, const HotKeyFailure&) = default;
    static HotKeyFailure decode(WireReader& reader);
};

// These live in the records' namespace so that QHash finds them by argument-dependent lookup.
// Equal values must hash alike, so a field may enter a hash only if operator== compares it too.
size_t qHash(const WindowBounds& value, size_t seed = 0) noexcept;
size_t qHash(const WindowPoint& value, size_t seed = 0) noexcept;
size_t qHash(const WindowDisplay& value, size_t seed = 0) noexcept;
size_t qHash(const HotKeySpec& value, size_t seed = 0) noexcept;
size_t qHash(const HotKeyFailure& value, size_t seed = 0) noexcept;

}  // namespace ov
