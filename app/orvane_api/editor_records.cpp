/*
 * Reads the editor records in field order, hashes them, and turns an encoded failure into a thrown
 * EditorOpenError.
 */
#include "app/orvane_api/editor_records.h"

#include "app/orvane_api/records.h"

namespace ov {

void raiseEditorOpenError(WireReader& reader) {
    // Read into a local first: as two arguments of one call, the kind and the text could be read
    // in either order.
    const auto kind = readEnum<EditorOpenErrorKind>(reader);
    throw EditorOpenError(kind, reader.readText());
}

OrvaneFoldRange OrvaneFoldRange::decode(WireReader& reader) {
    OrvaneFoldRange r;
    r.startLine = reader.readI32();
    r.endLine = reader.readI32();
    return r;
}

GuideBlock GuideBlock::decode(WireReader& reader) {
    GuideBlock b;
    b.startLine = reader.readI32();
    b.endLine = reader.readI32();
    b.indentLevel = reader.readI32();
    b.leadingSpaces = reader.readI32();
    return b;
}

size_t qHash(const OrvaneFoldRange& r, size_t seed) noexcept { return qHashMulti(seed, r.startLine, r.endLine); }

size_t qHash(const GuideBlock& b, size_t seed) noexcept {
    return qHashMulti(seed, b.startLine, b.endLine, b.indentLevel, b.leadingSpaces);
}

}  // namespace ov
