/*
 * Stores UTF-16 text in a balanced tree whose leaves hold pieces of the text and whose nodes cache
 * the units and line feeds below them. Lookups by offset or line descend by these counts and skip
 * whole subtrees, while range reads visit the leaf pieces in order without joining them. Edits
 * pass the nodes they change through own, which copies a node that is still shared, so another
 * tree using it keeps its old text. Split or merged nodes are then regrouped and the counts
 * recomputed from the bottom up. Further helpers convert between UTF-8 and UTF-16.
 */
#include "platform/native/rope.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/native/utf8.h"

namespace ovplat::native {

// Leaves hold up to kLeafMax units and are merged below kLeafMin; inner nodes hold up to
// kKidsMax children and are merged below kKidsMin. All leaves sit at the same depth.
struct Rope::Node {
    // Units and line feeds of the whole subtree. After a change to the text or the children they
    // must be recounted before a parent sums them.
    uint64_t units = 0;
    uint64_t feeds = 0;
    bool leaf = true;
    std::u16string text;                       // leaf
    std::vector<std::shared_ptr<Node>> kids;  // inner node
};

namespace {

using NodePtr = std::shared_ptr<Rope::Node>;
using Nodes = std::vector<NodePtr>;

// New leaves are cut well inside the limits, which leaves room to grow or shrink before the next
// split or merge: 2049 units, one too many for a leaf, become three of 683.
constexpr size_t kLeafTarget = 1024;
constexpr size_t kLeafMax = 2048;
constexpr size_t kLeafMin = 512;
constexpr size_t kKidsMax = 16;
constexpr size_t kKidsMin = 4;

void recount(Rope::Node& n) {
    if (n.leaf) {
        n.units = n.text.size();
        n.feeds = uint64_t(std::count(n.text.begin(), n.text.end(), u'\n'));
        return;
    }
    // Sums the direct children only, so their counts must already be right.
    n.units = n.feeds = 0;
    for (const auto& k : n.kids) {
        n.units += k->units;
        n.feeds += k->feeds;
    }
}

// The node, made private to this tree before it is changed. A count of 1 may follow another
// thread dropping its copy (a background read of a snapshot): the fence orders that thread's
// reads before the writes here.
Rope::Node& own(NodePtr& p) {
    // The copy is shallow: both nodes now share the children, so going further down copies the
    // next node on the path as well, while subtrees off the path stay shared.
    if (p.use_count() > 1) p = std::make_shared<Rope::Node>(*p);
    else std::atomic_thread_fence(std::memory_order_acquire);
    return *p;
}

NodePtr leafOf(std::u16string text) {
    auto n = std::make_shared<Rope::Node>();
    n->text = std::move(text);
    recount(*n);
    return n;
}

// Even chunks of about kLeafTarget units; one (possibly empty) leaf for a short text.
Nodes buildLeaves(std::u16string_view text) {
    const size_t count = std::max<size_t>(1, (text.size() + kLeafTarget - 1) / kLeafTarget);
    Nodes leaves;
    leaves.reserve(count);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // 2500 units give leaves of 834, 833 and 833: the first size % count leaves take one unit
        // more. With two or more leaves each gets at least 512 units, so none starts out small. A
        // cut may fall inside a surrogate pair.
        const size_t size = text.size() / count + (i < text.size() % count ? 1 : 0);
        leaves.push_back(leafOf(std::u16string(text.substr(at, size))));
        at += size;
    }
    return leaves;
}

// Siblings grouped under even parents of at most kKidsMax children.
Nodes groupNodes(Nodes nodes) {
    const size_t groups = (nodes.size() + kKidsMax - 1) / kKidsMax;
    Nodes parents;
    parents.reserve(groups);
    size_t at = 0;
    for (size_t i = 0; i < groups; ++i) {
        // 17 nodes become parents of 9 and 8, and 40 become 14, 13 and 13, so splitting an
        // overfull node does not yield one below kKidsMin.
        const size_t size = nodes.size() / groups + (i < nodes.size() % groups ? 1 : 0);
        auto p = std::make_shared<Rope::Node>();
        p->leaf = false;
        p->kids.assign(std::make_move_iterator(nodes.begin() + long(at)), std::make_move_iterator(nodes.begin() + long(at + size)));
        recount(*p);
        parents.push_back(std::move(p));
        at += size;
    }
    return parents;
}

// Adds one level over the whole row at a time, which keeps the leaves at one depth. The row must
// not be empty, as front needs an element.
NodePtr buildTree(Nodes level) {
    while (level.size() > 1) level = groupNodes(std::move(level));
    return level.front();
}

// Inserts into an owned node; the node itself or the siblings it split into.
Nodes insertAt(NodePtr& node, uint64_t pos, std::u16string_view text) {
    Rope::Node& n = own(node);
    if (n.leaf) {
        if (n.text.size() + text.size() <= kLeafMax) {
            n.text.insert(size_t(pos), text);
            recount(n);
            return {node};
        }
        std::u16string joined;
        joined.reserve(n.text.size() + text.size());
        joined.append(n.text, 0, size_t(pos)).append(text).append(n.text, size_t(pos));
        return buildLeaves(joined);
    }
    // A position on a boundary goes to the end of the left child: with children of 1000 units
    // each, 1000 stays in the first and 1001 becomes 1 in the second.
    size_t i = 0;
    while (i + 1 < n.kids.size() && pos > n.kids[i]->units) pos -= n.kids[i++]->units;
    Nodes replaced = insertAt(n.kids[i], pos, text);
    // A single result means the child was changed in place and its pointer in kids is already
    // right.
    if (replaced.size() > 1) {
        n.kids.erase(n.kids.begin() + long(i));
        n.kids.insert(n.kids.begin() + long(i), replaced.begin(), replaced.end());
    }
    // The new parents stand on this node's own level, so the caller has to put them in its place.
    if (n.kids.size() > kKidsMax) return groupNodes(std::move(n.kids));
    recount(n);
    return {node};
}

bool isSmall(const Rope::Node& n) { return n.leaf ? n.text.size() < kLeafMin : n.kids.size() < kKidsMin; }

// Two adjacent siblings as one node, or two when one would be too large.
Nodes mergeSiblings(const Rope::Node& a, const Rope::Node& b) {
    // Siblings sit at the same depth, so both are leaves or both are inner nodes. The result is
    // built from new nodes, because a and b may still belong to another tree.
    if (a.leaf) {
        std::u16string joined = a.text + b.text;
        if (joined.size() <= kLeafMax) return {leafOf(std::move(joined))};
        return buildLeaves(joined);
    }
    Nodes kids = a.kids;
    kids.insert(kids.end(), b.kids.begin(), b.kids.end());
    return groupNodes(std::move(kids));
}

// Merges small children into a neighbour until none is small (or one child is left).
void repair(Rope::Node& n) {
    for (size_t i = 0; i < n.kids.size() && n.kids.size() > 1;) {
        if (!isSmall(*n.kids[i])) {
            ++i;
            continue;
        }
        const size_t a = i + 1 < n.kids.size() ? i : i - 1;
        Nodes merged = mergeSiblings(*n.kids[a], *n.kids[a + 1]);
        n.kids.erase(n.kids.begin() + long(a), n.kids.begin() + long(a + 2));
        n.kids.insert(n.kids.begin() + long(a), merged.begin(), merged.end());
        // A single merged node may still be small and is looked at again: leaves of 200 and 250
        // units give one of 450, which needs another neighbour. Several nodes come from an even
        // cut, are large enough and are stepped over.
        i = merged.size() == 1 ? a : a + merged.size();
    }
}

void removeRange(NodePtr& node, uint64_t start, uint64_t end) {
    Rope::Node& n = own(node);
    if (n.leaf) {
        n.text.erase(size_t(start), size_t(end - start));
        recount(n);
        return;
    }
    uint64_t offset = 0;
    for (size_t i = 0; i < n.kids.size();) {
        // Offsets refer to the text before the removal, so the size is read before the child is
        // cut or erased.
        const uint64_t units = n.kids[i]->units;
        const uint64_t kidStart = offset, kidEnd = offset + units;
        offset = kidEnd;
        if (kidEnd <= start || kidStart >= end) {
            ++i;
            continue;
        }
        if (start <= kidStart && kidEnd <= end) {
            // A child wholly inside the range goes without being entered or copied. i stays, as
            // the next child has moved into its slot.
            n.kids.erase(n.kids.begin() + long(i));
            continue;
        }
        // Removing 900 to 1300 from children of 1000 units each cuts 900 to 1000 from the first
        // and 0 to 300 from the second.
        removeRange(n.kids[i], std::max(start, kidStart) - kidStart, std::min(end, kidEnd) - kidStart);
        ++i;
    }
    repair(n);
    recount(n);
}

void visitChunks(const Rope::Node& n, uint64_t start, uint64_t end, const std::function<bool(std::u16string_view)>& visit,
                 bool& go) {
    if (n.leaf) {
        // The view points into the leaf, so visit must copy what it wants to keep beyond the
        // leaf's life. Empty leaves are skipped: visit gets at least one unit.
        if (start < end) go = visit(std::u16string_view(n.text).substr(size_t(start), size_t(end - start)));
        return;
    }
    uint64_t offset = 0;
    for (const auto& k : n.kids) {
        if (!go || offset >= end) return;
        const uint64_t kidEnd = offset + k->units;
        if (kidEnd > start) visitChunks(*k, std::max(start, offset) - offset, std::min(end, kidEnd) - offset, visit, go);
        offset = kidEnd;
    }
}

// Whether a's units [aStart, aStart + n) equal b's from bStart.
bool equalRange(const Rope& a, uint64_t aStart, const Rope& b, uint64_t bStart, uint64_t n) {
    // The trees may be cut at different places, so each chunk of a is compared piecewise with the
    // same span of b. Both ranges must lie inside their ropes: forEachChunk clips at the end, and
    // the part cut off would count as equal.
    bool equal = true;
    a.forEachChunk(aStart, aStart + n, [&](std::u16string_view chunk) {
        size_t matched = 0;
        b.forEachChunk(bStart, bStart + chunk.size(), [&](std::u16string_view other) {
            equal = chunk.substr(matched, other.size()) == other;
            matched += other.size();
            return equal;
        });
        bStart += chunk.size();
        return equal;
    });
    return equal;
}

bool equalText(const Rope& a, uint64_t aStart, std::u16string_view text) {
    bool equal = true;
    size_t matched = 0;
    a.forEachChunk(aStart, aStart + text.size(), [&](std::u16string_view chunk) {
        equal = text.substr(matched, chunk.size()) == chunk;
        matched += chunk.size();
        return equal;
    });
    return equal;
}

// UTF-16 to UTF-8 across chunk boundaries, where a surrogate pair may be cut. Written through a
// cursor into a buffer grown as needed; runs of eight ASCII units are narrowed at once.
struct Utf8Encoder {
    std::string out;
    size_t used = 0;
    char16_t high = 0;

    // One byte per unit to start with, exact for ASCII text. used marks the written part and
    // finish cuts off the rest.
    explicit Utf8Encoder(size_t units) { out.resize(units); }

    char* room(size_t n) {
        // The pointer returned holds until the next call, which may move the buffer.
        if (out.size() - used < n) out.resize(std::max(out.size() + out.size() / 2, used + n) + 64);
        return out.data() + used;
    }
    void point(char32_t c) {
        char* p = room(4);
        if (c < 0x80) {
            p[0] = char(c);
            used += 1;
        } else if (c < 0x800) {
            p[0] = char(0xC0 | (c >> 6));
            p[1] = char(0x80 | (c & 0x3F));
            used += 2;
        } else if (c < 0x10000) {
            p[0] = char(0xE0 | (c >> 12));
            p[1] = char(0x80 | ((c >> 6) & 0x3F));
            p[2] = char(0x80 | (c & 0x3F));
            used += 3;
        } else {
            p[0] = char(0xF0 | (c >> 18));
            p[1] = char(0x80 | ((c >> 12) & 0x3F));
            p[2] = char(0x80 | ((c >> 6) & 0x3F));
            p[3] = char(0x80 | (c & 0x3F));
            used += 4;
        }
    }
    // Eight units at `s` as bytes when all are ASCII.
    bool narrowAscii(const char16_t* s) {
#if defined(__SSE2__)
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Bits above the low seven must be zero in each unit; then packing cannot saturate. On a
        // mismatch nothing has been written.
        const __m128i wide = _mm_and_si128(units, _mm_set1_epi16(short(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(room(8)), _mm_packus_epi16(units, units));
#else
        for (size_t k = 0; k < 8; ++k)
            if (s[k] >= 0x80) return false;
        char* p = room(8);
        for (size_t k = 0; k < 8; ++k) p[k] = char(s[k]);
#endif
        used += 8;
        return true;
    }
    void add(std::u16string_view s) {
        for (size_t i = 0; i < s.size();) {
            // Not while a high half is waiting: the next unit decides whether it forms a pair,
            // even when that unit opens a new chunk.
            if (!high && s.size() - i >= 8 && narrowAscii(s.data() + i)) {
                i += 8;
                continue;
            }
            const char16_t u = s[i++];
            if (high) {
                const char16_t h = high;
                high = 0;
                if (u >= 0xDC00 && u <= 0xDFFF) {
                    // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
                    // U+1F600.
                    point(0x10000 + ((char32_t(h) - 0xD800) << 10) + (u - 0xDC00));
                    continue;
                }
                // The waiting half found no partner and becomes U+FFFD; u is then handled on its
                // own, possibly as a new high half.
                point(0xFFFD);
            }
            if (u >= 0xD800 && u <= 0xDBFF) high = u;
            else if (u >= 0xDC00 && u <= 0xDFFF) point(0xFFFD);
            else point(u);
        }
    }
    std::string finish() {
        if (high) point(0xFFFD);
        high = 0;
        out.resize(used);
        return std::move(out);
    }
};

// Runs of 16 ASCII bytes are taken at once; the rest one code point at a time.
constexpr size_t kBlock = 16;

bool asciiBlock(const unsigned char* p) {
#if defined(__SSE2__)
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
#else
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return ((a | b) & 0x8080808080808080u) == 0;
#endif
}

// Widens an ASCII block to `out`; the number of line feeds in it.
int widenBlock(const unsigned char* p, char16_t* out) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zero bytes is a right conversion for ASCII only, so callers test the block
    // with asciiBlock first and provide 16 units of room.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    return std::popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
#else
    int feeds = 0;
    for (size_t k = 0; k < kBlock; ++k) {
        out[k] = char16_t(p[k]);
        feeds += p[k] == '\n';
    }
    return feeds;
#endif
}

// The code point at `p`, advancing it; negative when the bytes there are not well-formed UTF-8.
// The decoder is given at most one sequence's bytes, so no offset outgrows its 32 bits.
int32_t nextPoint(const unsigned char*& p, const unsigned char* end) {
    const int32_t window = int32_t(std::min<ptrdiff_t>(end - p, 4));
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(p, i, window, c);
    p += i;
    return c;
}

// The UTF-16 length of UTF-8 bytes; none when they are not well-formed.
std::optional<uint64_t> utf16Length(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    uint64_t units = 0;
    while (p < end) {
        if (size_t(end - p) >= kBlock && asciiBlock(p)) {
            p += kBlock;
            units += kBlock;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            ++units;
            continue;
        }
        const int32_t c = nextPoint(p, end);
        if (c < 0) return std::nullopt;
        // Points above U+FFFF need a surrogate pair: "a", U+20AC and U+1F600 together are 8 bytes
        // but 4 units.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

// The leaves of well-formed UTF-8 bytes of `units` UTF-16 units, decoded straight into them:
// the same even chunks as buildLeaves (a surrogate pair may straddle two), feeds counted on the way.
Nodes decodeLeaves(std::string_view bytes, uint64_t units) {
    // units must come from utf16Length on these same bytes: the loop below ends by units written
    // and reads the next byte without testing p against end.
    const size_t total = size_t(units);
    const size_t count = std::max<size_t>(1, (total + kLeafTarget - 1) / kLeafTarget);
    Nodes leaves;
    leaves.reserve(count);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    char16_t carried = 0;  // the low half of a pair whose high half ended the last leaf
    for (size_t i = 0; i < count; ++i) {
        auto leaf = std::make_shared<Rope::Node>();
        leaf->text.resize(total / count + (i < total % count ? 1 : 0));
        char16_t* out = leaf->text.data();
        char16_t* const stop = out + leaf->text.size();
        uint64_t feeds = 0;
        if (carried && out < stop) *out++ = std::exchange(carried, 0);
        while (out < stop) {
            if (stop - out >= ptrdiff_t(kBlock) && size_t(end - p) >= kBlock && asciiBlock(p)) {
                feeds += uint64_t(widenBlock(p, out));
                p += kBlock;
                out += kBlock;
                continue;
            }
            if (*p < 0x80) {
                feeds += *p == '\n';
                *out++ = char16_t(*p++);
                continue;
            }
            const char32_t c = char32_t(nextPoint(p, end));
            if (c <= 0xFFFF) {
                *out++ = char16_t(c);
                continue;
            }
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            const auto low = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            // U+1F600 splits into D83D and DE00. When the high half filled the leaf, the low one
            // opens the next; units counts both halves, so a next leaf exists.
            if (out < stop) *out++ = low;
            else carried = low;
        }
        // Set directly, since the feeds were counted while decoding and recount would scan the
        // text again.
        leaf->units = leaf->text.size();
        leaf->feeds = feeds;
        leaves.push_back(std::move(leaf));
    }
    return leaves;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        char32_t c = *p;
        int more = 0;
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++p;
            continue;
        }
        // Expects well-formed input: the lead byte decides how many bytes follow, and these are
        // masked without a check. E2 82 AC builds up 0x2, 0x82 and then 0x20AC.
        if (c >= 0xF0) c &= 0x07, more = 3;
        else if (c >= 0xE0) c &= 0x0F, more = 2;
        else c &= 0x1F, more = 1;
        ++p;
        for (int i = 0; i < more && p < end; ++i) c = (c << 6) | (*p++ & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view s) {
    Utf8Encoder e(s.size());
    e.add(s);
    return e.finish();
}

Rope::Rope() : _root(leafOf({})) {}

Rope::Rope(std::u16string_view text) : _root(buildTree(buildLeaves(text))) {}

bool Rope::assignUtf8(std::string_view bytes) {
    // The first pass checks the bytes and gives the size for the leaves, so malformed input
    // returns false with the old text kept.
    const std::optional<uint64_t> units = utf16Length(bytes);
    if (!units) return false;
    _root = buildTree(decodeLeaves(bytes, *units));
    return true;
}

uint64_t Rope::length() const { return _root->units; }
// What follows the last feed is a line even when empty: an empty rope has 1 line and "ab\ncd\n"
// has 3.
uint64_t Rope::lineCount() const { return _root->feeds + 1; }

uint64_t Rope::lineStart(uint64_t line) const {
    if (line == 0) return 0;
    if (line > _root->feeds) return length();
    uint64_t want = line, offset = 0;  // the want-th line feed, counted from 1
    const Node* n = _root.get();
    while (!n->leaf) {
        for (const auto& k : n->kids) {
            if (k->feeds >= want) {
                n = k.get();
                break;
            }
            want -= k->feeds;
            offset += k->units;
        }
    }
    for (size_t i = 0; i < n->text.size(); ++i)
        if (n->text[i] == u'\n' && --want == 0) return offset + i + 1;
    return length();
}

uint64_t Rope::lineOf(uint64_t position) const {
    uint64_t p = std::min(position, length()), feeds = 0;
    const Node* n = _root.get();
    while (!n->leaf) {
        const Node* next = nullptr;
        for (const auto& k : n->kids) {
            if (p < k->units) {
                next = k.get();
                break;
            }
            p -= k->units;
            feeds += k->feeds;
        }
        // Reached at the very end of the text, where no child holds p and feeds already covers the
        // whole tree.
        if (!next) return feeds;
        n = next;
    }
    return feeds + uint64_t(std::count(n->text.begin(), n->text.begin() + long(p), u'\n'));
}

std::u16string Rope::line(uint64_t line) const {
    if (line > _root->feeds) return {};
    const uint64_t start = lineStart(line);
    // The closing feed is left out, but a carriage return before it stays.
    const uint64_t end = line == _root->feeds ? length() : lineStart(line + 1) - 1;
    return slice(start, end);
}

std::u16string Rope::slice(uint64_t start, uint64_t end) const {
    std::u16string out;
    end = std::min(end, length());
    if (start >= end) return out;
    out.reserve(size_t(end - start));
    forEachChunk(start, end, [&](std::u16string_view c) {
        out.append(c);
        return true;
    });
    return out;
}

std::string Rope::utf8() const {
    Utf8Encoder e{size_t(length())};
    forEachChunk(0, length(), [&](std::u16string_view c) {
        e.add(c);
        return true;
    });
    return e.finish();
}

char16_t Rope::at(uint64_t position) const {
    char16_t c = 0;
    forEachChunk(position, position + 1, [&](std::u16string_view s) {
        c = s[0];
        // Stops after the one unit. For a position past the end nothing is visited and the result
        // is 0.
        return false;
    });
    return c;
}

void Rope::insert(uint64_t position, std::u16string_view text) {
    if (text.empty()) return;
    position = std::min(position, length());
    Nodes replaced = insertAt(_root, position, text);
    // Several siblings mean the root itself split; buildTree puts them under a new root, which is
    // how the tree gets deeper.
    _root = replaced.size() == 1 ? replaced.front() : buildTree(std::move(replaced));
}

void Rope::remove(uint64_t start, uint64_t end) {
    end = std::min(end, length());
    if (start >= end) return;
    removeRange(_root, start, end);
    while (!_root->leaf && _root->kids.size() == 1) _root = _root->kids.front();
    // Removing the whole text of an inner root leaves it without children, so an empty leaf takes
    // its place.
    if (!_root->leaf && _root->kids.empty()) _root = leafOf({});
}

bool Rope::sameText(const Rope& other, uint64_t spliceStart, uint64_t spliceLength, std::u16string_view splice) const {
    const uint64_t len = length();
    // Tells whether this text, with spliceLength units at spliceStart replaced by splice, equals
    // other: "hello" with 1, 1 and "a" equals "hallo". Clamping the start first keeps len -
    // spliceStart from wrapping.
    spliceStart = std::min(spliceStart, len);
    spliceLength = std::min(spliceLength, len - spliceStart);
    if (spliceLength == 0 && splice.empty() && _root == other._root) return true;
    // Equal lengths also guarantee that the ranges compared below lie inside both ropes, as
    // equalRange requires.
    if (len - spliceLength + splice.size() != other.length()) return false;
    const uint64_t tail = spliceStart + spliceLength;
    return equalRange(*this, 0, other, 0, spliceStart) && equalText(other, spliceStart, splice) &&
           equalRange(*this, tail, other, spliceStart + splice.size(), len - tail);
}

void Rope::forEachChunk(uint64_t start, uint64_t end, const std::function<bool(std::u16string_view)>& visit) const {
    end = std::min(end, length());
    if (start >= end) return;
    bool go = true;
    visitChunks(*_root, start, end, visit, go);
}

int Rope::depth() const {
    int d = 1;
    // Following the first child is enough, since the leaves sit at one depth; a lone leaf gives 1.
    for (const Node* n = _root.get(); !n->leaf; n = n->kids.front().get()) ++d;
    return d;
}

}  // namespace ovplat::native
