#pragma once

// Records of the editor's text-buffer operations: the typed error of the operations that
// build a rope from outside data, a foldable region and an indent-guide block.

#include "app/common/record.h"
#include "app/orvane_api/wire.h"

#include <QHash>
#include <QString>

namespace ov {

enum class EditorOpenErrorKind { notFound, notUtf8, unreadable };

template<>
struct EnumTraits<EditorOpenErrorKind> {
    static constexpr std::string_view typeName = "EditorOpenErrorKind";
    static constexpr std::array<EnumEntry<EditorOpenErrorKind>, 3> entries{{
        {EditorOpenErrorKind::notFound, "notFound", "notFound"},
        {EditorOpenErrorKind::notUtf8, "notUtf8", "notUtf8"},
        {EditorOpenErrorKind::unreadable, "unreadable", "unreadable"},
    }};
};

// Raised by fromUtf8, openFile and RopeUpload.finish.
class EditorOpenError final : public BridgeError {
public:
    EditorOpenError(EditorOpenErrorKind kind, const QString& message) : BridgeError(message), _kind(kind) {}
    EditorOpenErrorKind kind() const noexcept { return _kind; }
    friend bool operator==(const EditorOpenError& a, const EditorOpenError& b) {
        return a._kind == b._kind && a.message() == b.message();
    }

private:
    EditorOpenErrorKind _kind;
};

// The error decoder of the three rope-building operations.
[[noreturn]] void raiseEditorOpenError(WireReader& reader);

struct OrvaneFoldRange {
    qint32 startLine = 0;
    qint32 endLine = 0;
    friend bool operator==(const OrvaneFoldRange&, const OrvaneFoldRange&) = default;
    static OrvaneFoldRange decode(WireReader& reader);
};

struct GuideBlock {
    qint32 startLine = 0;
    qint32 endLine = 0;
    qint32 indentLevel = 0;
    qint32 leadingSpaces = 0;  // columns
    friend bool operator==(const GuideBlock&, const GuideBlock&) = default;
    static GuideBlock decode(WireReader& reader);
};

size_t qHash(const OrvaneFoldRange& range, size_t seed = 0) noexcept;
size_t qHash(const GuideBlock& block, size_t seed = 0) noexcept;

}  // namespace ov
