#pragma once

// The editor's analyses over a rope: foldable regions, bracket matching, indent guides and
// completion words. Indentation counts columns, a tab advancing to the next multiple of the
// tab size (4 when 0 is given); blank lines do not end a region.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/native/rope.h"

namespace ovplat::native {

struct FoldRange {
    int32_t startLine = 0;
    int32_t endLine = 0;
    friend bool operator==(const FoldRange&, const FoldRange&) = default;
};

struct GuideBlock {
    int32_t startLine = 0;
    int32_t endLine = 0;  // inclusive
    int32_t indentLevel = 0;
    int32_t leadingSpaces = 0;  // the column the guide is drawn at
    friend bool operator==(const GuideBlock&, const GuideBlock&) = default;
};

// One region per start line, ordered by it: a line followed by more deeply indented lines
// (up to the last of them that is not blank), and a (), [] or {} pair over several lines
// (up to the closing line). Where both start on a line the longer wins.
std::vector<FoldRange> computeFolds(const Rope& rope, uint64_t tabSize);

// The position of the bracket paired with the one at `position` (nesting of the same kind
// counted), or none when there is no bracket there or it is unpaired.
std::optional<uint64_t> matchingBracket(const Rope& rope, uint64_t position);

// The guide blocks that meet the lines first..last (both included). A guide runs down from
// the line under an opener, at the opener's indentation, while the lines are indented deeper.
// The context looked at around the viewport is bounded by 10,000 lines each way.
std::vector<GuideBlock> computeGuides(const Rope& rope, uint64_t firstLine, uint64_t lastLine, uint64_t tabSize);

// The distinct words in order of first appearance: runs of letters, digits and '_' that do
// not start with a digit, at least two units long.
std::vector<std::u16string> extractWords(const Rope& rope);

}  // namespace ovplat::native
