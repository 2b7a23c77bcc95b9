#pragma once

// The editor's text buffer: a balanced tree of UTF-16 chunks (every leaf at the same depth,
// nodes shared copy-on-write between snapshots). Positions and lengths count UTF-16 code
// units, the unit of the editor's own strings; lines are separated by a single U+000A. An
// empty text has one line and a final line feed opens a last, empty line.
//
// Edits cost O(log n + edit size); a snapshot is O(1) and independent of later edits.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ovplat::native {

class Rope final {
public:
    Rope();
    explicit Rope(std::u16string_view text);

    // The rope of UTF-8 bytes; false (and the rope untouched) when they are not UTF-8.
    bool assignUtf8(std::string_view bytes);

    uint64_t length() const;     // code units
    uint64_t lineCount() const;  // line feeds + 1
    // The first position of a line; the length past the last line.
    uint64_t lineStart(uint64_t line) const;
    // The line holding a position (clamped to the length).
    uint64_t lineOf(uint64_t position) const;
    // A line without its line feed; empty past the last line.
    std::u16string line(uint64_t line) const;
    // Positions are clamped to the length; an end before the start gives nothing.
    std::u16string slice(uint64_t start, uint64_t end) const;
    std::u16string text() const { return slice(0, length()); }
    // The whole text as UTF-8; a lone surrogate becomes U+FFFD.
    std::string utf8() const;
    char16_t at(uint64_t position) const;  // position < length

    void insert(uint64_t position, std::u16string_view text);
    void remove(uint64_t start, uint64_t end);

    // Whether this text, with `spliceLength` units at `spliceStart` replaced by `splice`,
    // equals `other`'s text.
    bool sameText(const Rope& other, uint64_t spliceStart, uint64_t spliceLength, std::u16string_view splice) const;

    // Visits the chunks covering [start, end) in order; stops when `visit` returns false.
    void forEachChunk(uint64_t start, uint64_t end, const std::function<bool(std::u16string_view)>& visit) const;

    // Tree depth, for tests of the balance.
    int depth() const;

    struct Node;

private:
    std::shared_ptr<Node> _root;
};

// UTF-16 from UTF-8 bytes that are known to be valid, and back (lone surrogates to U+FFFD).
std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(std::u16string_view utf16);

}  // namespace ovplat::native
