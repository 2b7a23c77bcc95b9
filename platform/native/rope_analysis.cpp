/*
 * Read-only analyses over a rope's text. They go by characters and indentation alone, so a bracket
 * inside a string literal counts like one in code. Folds, words and the forward bracket search
 * read the text chunk by chunk and keep their state outside the visitor, because a chunk may end
 * in the middle of a line or word. Guides copy out single lines, and the backward bracket search
 * copies blocks. Nothing is kept between calls.
 */
#include "platform/native/rope_analysis.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <unordered_set>

namespace ovplat::native {

namespace {

constexpr uint64_t kGuideContext = 10000;
constexpr uint64_t kScanBlock = 4096;

uint64_t effectiveTab(uint64_t tabSize) { return tabSize == 0 ? 4 : tabSize; }

// Indentation in columns, or none for a blank line.
std::optional<int32_t> indentOf(std::u16string_view line, uint64_t tab) {
    // Carriage returns are skipped, so a line holding just "\r" counts as blank. With a tab size
    // of 4, a tab at column 3 moves to 4 and one at column 4 moves to 8.
    uint64_t column = 0;
    for (char16_t c : line) {
        if (c == u' ') ++column;
        else if (c == u'\t') column = (column / tab + 1) * tab;
        else if (c == u'\r') continue;
        else return int32_t(std::min<uint64_t>(column, INT32_MAX));
    }
    return std::nullopt;
}

constexpr std::pair<char16_t, char16_t> kBracketPairs[] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};

int closerOf(char16_t c) {
    for (const auto& [open, close] : kBracketPairs)
        if (c == open) return close;
    return 0;
}

int openerOf(char16_t c) {
    for (const auto& [open, close] : kBracketPairs)
        if (c == close) return open;
    return 0;
}

bool isWordUnit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (c >= 0xD800 && c <= 0xDFFF) return true;  // a letter outside the BMP is kept whole
    return u_isalnum(UChar32(c));
}

}  // namespace

std::vector<FoldRange> computeFolds(const Rope& rope, uint64_t tabSize) {
    const uint64_t tab = effectiveTab(tabSize);
    std::map<int32_t, int32_t> regions;
    auto add = [&](int32_t start, int32_t end) {
        auto [it, fresh] = regions.emplace(start, end);
        if (!fresh) it->second = std::max(it->second, end);
    };

    struct Open {
        int32_t line;
        int32_t indent;
    };
    // Indentations rise strictly from bottom to top, since a line first pops those as deep as
    // itself or deeper.
    std::vector<Open> indents;
    std::vector<std::pair<char16_t, int32_t>> brackets;  // opener and its line
    int32_t lastNonBlank = -1;

    int32_t lineNo = 0;
    uint64_t column = 0;
    bool inIndent = true;
    auto endIndentAt = [&](int32_t indent) {
        while (!indents.empty() && indents.back().indent >= indent) {
            if (lastNonBlank > indents.back().line) add(indents.back().line, lastNonBlank);
            indents.pop_back();
        }
        indents.push_back({lineNo, indent});
        lastNonBlank = lineNo;
    };
    rope.forEachChunk(0, rope.length(), [&](std::u16string_view chunk) {
        for (char16_t c : chunk) {
            if (c == u'\n') {
                ++lineNo;
                column = 0;
                inIndent = true;
                continue;
            }
            if (inIndent) {
                if (c == u' ') {
                    ++column;
                    continue;
                }
                if (c == u'\t') {
                    column = (column / tab + 1) * tab;
                    continue;
                }
                if (c == u'\r') continue;
                inIndent = false;
                endIndentAt(int32_t(std::min<uint64_t>(column, INT32_MAX)));
            }
            if (closerOf(c)) {
                brackets.emplace_back(c, lineNo);
            } else if (const int opener = openerOf(c)) {
                auto it = std::find_if(brackets.rbegin(), brackets.rend(), [&](const auto& b) { return b.first == opener; });
                if (it == brackets.rend()) continue;  // unpaired closer
                const int32_t openLine = it->second;
                // std::next(it).base() points at the matched opener itself, so it goes together
                // with the unclosed openers above it: in "( [ )" the "[" is dropped and cannot
                // pair with a later "]".
                brackets.erase(std::next(it).base(), brackets.end());
                if (lineNo > openLine) add(openLine, lineNo);
            }
        }
        return true;
    });
    // These lines met no later line at their depth or shallower, so their regions run to the last
    // non-blank line.
    for (auto it = indents.rbegin(); it != indents.rend(); ++it)
        if (lastNonBlank > it->line) add(it->line, lastNonBlank);

    std::vector<FoldRange> out;
    out.reserve(regions.size());
    for (const auto& [start, end] : regions) out.push_back({start, end});
    return out;
}

std::optional<uint64_t> matchingBracket(const Rope& rope, uint64_t position) {
    if (position >= rope.length()) return std::nullopt;
    const char16_t c = rope.at(position);
    int depth = 0;
    if (const int close = closerOf(c)) {
        std::optional<uint64_t> found;
        uint64_t at = position;
        // The walk starts on the bracket itself, which raises depth to 1; its partner brings it
        // back to 0.
        rope.forEachChunk(position, rope.length(), [&](std::u16string_view chunk) {
            for (char16_t u : chunk) {
                if (u == c) ++depth;
                else if (u == close && --depth == 0) {
                    found = at;
                    return false;
                }
                ++at;
            }
            return true;
        });
        return found;
    }
    if (const int open = openerOf(c)) {
        // Backwards, one block at a time.
        uint64_t end = position + 1;
        // The first block includes the closer, which raises depth to 1, and depth carries over
        // between blocks. From position 10000 the blocks start at 5905, 1809 and 0.
        while (end > 0) {
            const uint64_t start = end > kScanBlock ? end - kScanBlock : 0;
            const std::u16string block = rope.slice(start, end);
            for (size_t i = block.size(); i-- > 0;) {
                if (block[i] == c) ++depth;
                else if (block[i] == open && --depth == 0) return start + i;
            }
            end = start;
        }
    }
    return std::nullopt;
}

std::vector<GuideBlock> computeGuides(const Rope& rope, uint64_t firstLine, uint64_t lastLine, uint64_t tabSize) {
    const uint64_t tab = effectiveTab(tabSize);
    const uint64_t lines = rope.lineCount();
    if (firstLine >= lines || lastLine < firstLine) return {};
    lastLine = std::min(lastLine, lines - 1);

    auto indentAt = [&](uint64_t line) { return indentOf(rope.line(line), tab); };
    // The context: from a line at column 0 above to one below (or the bounds).
    uint64_t from = firstLine;
    while (from > 0 && firstLine - from < kGuideContext) {
        const auto indent = indentAt(from);
        if (indent && *indent == 0) break;
        --from;
    }
    uint64_t to = lastLine;
    while (to + 1 < lines && to - lastLine < kGuideContext) {
        const auto indent = indentAt(to);
        if (to > lastLine && indent && *indent == 0) break;
        ++to;
    }

    // Blank lines take the smaller indentation of their non-blank neighbours.
    std::vector<std::optional<int32_t>> raw;
    raw.reserve(size_t(to - from + 1));
    for (uint64_t l = from; l <= to; ++l) raw.push_back(indentAt(l));
    std::vector<int32_t> indent(raw.size(), 0);
    int32_t previous = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i]) {
            indent[i] = previous = *raw[i];
            continue;
        }
        // With no later non-blank line in the context this stays 0, so trailing blank lines close
        // the guides. Between indentations 8 and 4 a blank line takes 4.
        int32_t next = 0;
        for (size_t j = i + 1; j < raw.size(); ++j)
            if (raw[j]) {
                next = *raw[j];
                break;
            }
        indent[i] = std::min(previous, next);
    }

    struct Open {
        int32_t column;
        int32_t start;
        int32_t level;
    };
    std::vector<Open> open;
    std::vector<GuideBlock> out;
    auto emit = [&](const Open& g, int32_t end) {
        // The context is wider than the viewport, so guides that end above it or start below it
        // are dropped here.
        if (uint64_t(end) >= firstLine && uint64_t(g.start) <= lastLine) out.push_back({g.start, end, g.level, g.column});
    };
    for (size_t i = 0; i < indent.size(); ++i) {
        const int32_t line = int32_t(from + i);
        while (!open.empty() && open.back().column >= indent[i]) {
            emit(open.back(), line - 1);
            open.pop_back();
        }
        const int32_t above = i == 0 ? 0 : indent[i - 1];
        if (i > 0 && indent[i] > above && (open.empty() || open.back().column < above))
            open.push_back({above, line, int32_t(open.size())});
    }
    while (!open.empty()) {
        emit(open.back(), int32_t(to));
        open.pop_back();
    }
    // Inner guides close before outer ones, so blocks are not emitted in the order of their start
    // lines.
    std::sort(out.begin(), out.end(), [](const GuideBlock& a, const GuideBlock& b) {
        return a.startLine != b.startLine ? a.startLine < b.startLine : a.indentLevel < b.indentLevel;
    });
    return out;
}

std::vector<std::u16string> extractWords(const Rope& rope) {
    std::vector<std::u16string> out;
    std::unordered_set<std::u16string> seen;
    std::u16string word;
    auto flush = [&] {
        // The length test comes first so that word[0] exists. The set tells what is new, the
        // vector keeps the order.
        if (word.size() >= 2 && !(word[0] >= u'0' && word[0] <= u'9') && seen.insert(word).second) out.push_back(word);
        word.clear();
    };
    rope.forEachChunk(0, rope.length(), [&](std::u16string_view chunk) {
        for (char16_t c : chunk) {
            if (isWordUnit(c)) word.push_back(c);
            else flush();
        }
        return true;
    });
    // A word that runs to the end of the text has no separator after it to flush it.
    flush();
    return out;
}

}  // namespace ovplat::native
