/*
 * Moves the window and hot-key records across the wire, field by field in a fixed order, and
 * hashes them for use as keys. Reordering the reads or writes changes the layout, since no field
 * is tagged here.
 */
#include "app/orvane_api/desktop_records.h"

#include "app/orvane_api/records.h"

namespace ov {

WindowBounds WindowBounds::decode(WireReader& r) {
    WindowBounds b;
    b.x = r.readF64();
    b.y = r.readF64();
    b.width = r.readF64();
    b.height = r.readF64();
    return b;
}

WindowPoint WindowPoint::decode(WireReader& r) {
    WindowPoint p;
    p.x = r.readF64();
    p.y = r.readF64();
    return p;
}

WindowDisplay WindowDisplay::decode(WireReader& r) {
    WindowDisplay d;
    d.bounds = WindowBounds::decode(r);
    d.workArea = WindowBounds::decode(r);
    // Each nested decode consumes four doubles, so this is the ninth value read.
    d.scaleFactor = r.readF64();
    d.isPrimary = r.readBool();
    return d;
}

void HotKeySpec::encode(WireWriter& w) const {
    w.writeU32(action);
    w.writeU32(key);
    w.writeList(modifiers, [](WireWriter& out, HotKeyModifier m) { writeEnum(out, m); });
}

HotKeyFailure HotKeyFailure::decode(WireReader& r) {
    HotKeyFailure f;
    f.action = r.readU32();
    f.message = r.readText();
    return f;
}

size_t qHash(const WindowBounds& v, size_t seed) noexcept {
    return ::qHash(v.x, seed) ^ ::qHash(v.y, seed) ^ ::qHash(v.width, seed) ^ ::qHash(v.height, seed);
}

size_t qHash(const WindowPoint& v, size_t seed) noexcept { return ::qHash(v.x, seed) ^ ::qHash(v.y, seed); }

size_t qHash(const WindowDisplay& v, size_t seed) noexcept {
    return qHash(v.bounds, seed) ^ qHash(v.workArea, seed) ^ ::qHash(v.scaleFactor, seed) ^ ::qHash(v.isPrimary, seed);
}

// Hashes the address of the modifier data, not its contents, to agree with operator==. Hashing
// contents would be valid too, but this way separately built lists, already unequal, tend to land
// apart.
size_t qHash(const HotKeySpec& v, size_t seed) noexcept {
    return ::qHash(v.action, seed) ^ ::qHash(v.key, seed) ^ ::qHash(reinterpret_cast<quintptr>(v.modifiers.constData()), seed);
}

size_t qHash(const HotKeyFailure& v, size_t seed) noexcept { return ::qHash(v.action, seed) ^ ::qHash(v.message, seed); }

}  // namespace ov
