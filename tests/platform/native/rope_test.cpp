// The rope against a plain UTF-16 string over thousands of random edits, and the editor's
// analyses over small texts.

#include "platform/native/rope.h"
#include "platform/native/rope_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ovplat::native {
namespace {

// Pieces the random texts are made of: ASCII, line feeds, two- and three-byte characters and
// a surrogate pair (positions may fall between its halves, as in the editor's strings).
const std::u16string kPieces[] = {u"a", u"xyz", u"\n", u"\n\n", u"é", u"中文", u"\U0001F600", u"  ", u"{", u"}"};

std::u16string randomText(std::mt19937& rng, size_t pieces) {
    std::u16string s;
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    for (size_t i = 0; i < pieces; ++i) s += kPieces[pick(rng)];
    return s;
}

uint64_t modelLineStart(const std::u16string& s, uint64_t line) {
    if (line == 0) return 0;
    uint64_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == u'\n' && ++seen == line) return i + 1;
    return s.size();
}

void expectSameAsModel(const Rope& rope, const std::u16string& model, std::mt19937& rng) {
    ASSERT_EQ(rope.length(), model.size());
    ASSERT_EQ(rope.lineCount(), uint64_t(std::count(model.begin(), model.end(), u'\n')) + 1);
    std::uniform_int_distribution<uint64_t> pos(0, model.size());
    for (int probe = 0; probe < 3; ++probe) {
        const uint64_t a = pos(rng), b = pos(rng);
        const uint64_t start = std::min(a, b), end = std::max(a, b);
        ASSERT_EQ(rope.slice(start, end), model.substr(size_t(start), size_t(end - start)));
        ASSERT_EQ(rope.lineOf(a), uint64_t(std::count(model.begin(), model.begin() + long(a), u'\n')));
        const uint64_t line = std::uniform_int_distribution<uint64_t>(0, rope.lineCount() - 1)(rng);
        const uint64_t lineStart = modelLineStart(model, line);
        ASSERT_EQ(rope.lineStart(line), lineStart);
        ASSERT_EQ(rope.lineOf(lineStart), line);
        const size_t feed = model.find(u'\n', size_t(lineStart));
        ASSERT_EQ(rope.line(line), model.substr(size_t(lineStart), feed == std::u16string::npos ? std::u16string::npos : feed - lineStart));
    }
}

TEST(RopeTest, FollowsAStringModelOverRandomEdits) {
    std::mt19937 rng(20261215);
    std::u16string model = randomText(rng, 3000);
    Rope rope(model);
    Rope snapshot = rope;
    std::u16string snapshotModel = model;
    uint64_t maxLength = 0;
    for (int step = 0; step < 6000; ++step) {
        std::uniform_int_distribution<uint64_t> pos(0, model.size());
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind < 5) {
            // Mostly keystrokes; now and then a paste large enough to split many leaves.
            const std::u16string text = randomText(rng, kind == 0 ? 1200 : 1 + rng() % 4);
            const uint64_t p = pos(rng);
            rope.insert(p, text);
            model.insert(size_t(p), text);
        } else {
            const uint64_t a = pos(rng);
            const uint64_t span = kind == 9 ? rng() % 5000 : rng() % 8;
            const uint64_t b = std::min<uint64_t>(model.size(), a + span);
            rope.remove(a, b);
            model.erase(size_t(a), size_t(b - a));
        }
        if (step % 500 == 0) {
            snapshot = rope;
            snapshotModel = model;
        }
        maxLength = std::max<uint64_t>(maxLength, model.size());
        expectSameAsModel(rope, model, rng);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(maxLength, 30000u);  // the tree grew past two levels on the way
    EXPECT_EQ(rope.text(), model);
    EXPECT_EQ(snapshot.text(), snapshotModel);  // later edits did not reach the snapshot
    EXPECT_EQ(rope.utf8(), utf8FromUtf16(model));
    // Balanced: depth stays logarithmic in the number of leaves.
    EXPECT_LE(rope.depth(), 6);
}

TEST(RopeTest, EmptiesAndRefillsThroughEveryLevel) {
    std::mt19937 rng(7);
    const std::u16string big = randomText(rng, 200000);
    Rope rope(big);
    EXPECT_GE(rope.depth(), 3);
    rope.remove(1, rope.length() - 1);
    EXPECT_EQ(rope.text(), big.substr(0, 1) + big.substr(big.size() - 1));
    rope.remove(0, rope.length());
    EXPECT_EQ(rope.length(), 0u);
    EXPECT_EQ(rope.lineCount(), 1u);
    EXPECT_EQ(rope.line(0), u"");
    rope.insert(0, big);
    EXPECT_EQ(rope.text(), big);
}

TEST(RopeTest, EdgeCasesOfPositions) {
    Rope rope(u"ab\ncd\n");
    EXPECT_EQ(rope.slice(2, 2), u"");
    EXPECT_EQ(rope.slice(4, 2), u"");
    rope.remove(3, 3);
    EXPECT_EQ(rope.text(), u"ab\ncd\n");
    rope.insert(rope.length(), u"e");
    EXPECT_EQ(rope.text(), u"ab\ncd\ne");
    rope.insert(100, u"f");  // past the end appends
    EXPECT_EQ(rope.text(), u"ab\ncd\nef");
    EXPECT_EQ(rope.lineCount(), 3u);
    EXPECT_EQ(rope.lineStart(3), rope.length());
    EXPECT_EQ(rope.line(7), u"");
    EXPECT_EQ(rope.lineOf(1000), 2u);
}

TEST(RopeTest, SameTextWithAndWithoutASplice) {
    Rope rope(u"hello\nworld");
    const Rope saved = rope;
    EXPECT_TRUE(rope.sameText(saved, 0, 0, u""));
    rope.insert(6, u"big ");
    EXPECT_FALSE(saved.sameText(rope, 0, 0, u""));
    EXPECT_TRUE(saved.sameText(rope, 6, 0, u"big "));
    EXPECT_TRUE(rope.sameText(saved, 6, 4, u""));
    EXPECT_FALSE(rope.sameText(saved, 6, 4, u"x"));
    EXPECT_FALSE(rope.sameText(saved, 5, 4, u""));
}

TEST(RopeTest, Utf8RoundTripAndInvalidBytes) {
    Rope rope;
    ASSERT_TRUE(rope.assignUtf8("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"));
    EXPECT_EQ(rope.text(), u"aé中\U0001F600");
    EXPECT_EQ(rope.length(), 5u);  // the emoji is two units
    EXPECT_FALSE(rope.assignUtf8("\xFF"));
    EXPECT_FALSE(rope.assignUtf8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_EQ(rope.length(), 5u);                   // a refused assignment changes nothing
    // A pair cut by a removal leaves a lone half, which is written as U+FFFD.
    rope.remove(4, 5);
    EXPECT_EQ(rope.utf8(), "a\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBD");
    // Lone halves and pairs among runs of ASCII, which are written many units at a time.
    const std::u16string run = u"0123456789abcdefghij";
    const std::string bytes = "0123456789abcdefghij";
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"\xD83D" + run, "\xEF\xBF\xBD" + bytes},
        {run + u"\xDE00" + run, bytes + "\xEF\xBF\xBD" + bytes},
        {run + u"\U0001F600" + run + u"\xD83D", bytes + "\xF0\x9F\x98\x80" + bytes + "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Rope(c.text).utf8(), c.utf8) << c.utf8;
}

std::vector<std::u16string> chunksOf(const Rope& rope) {
    std::vector<std::u16string> chunks;
    rope.forEachChunk(0, rope.length(), [&](std::u16string_view c) {
        chunks.emplace_back(c);
        return true;
    });
    return chunks;
}

// UTF-8 decoded straight into the leaves gives the tree the UTF-16 text builds: the same chunks
// (a pair may straddle two), line feeds counted in each, and edits on it as on the model. Sizes
// around the leaf and block widths; long ASCII runs, mixed runs and text of pairs alone.
TEST(RopeTest, Utf8BuildsTheTreeOfItsText) {
    std::mt19937 rng(11);
    std::vector<std::u16string> texts = {u"", u"\n", u"a\n\U0001F600"};
    for (const size_t units : {15, 16, 17, 1023, 1024, 1025, 2049, 70000}) {
        std::u16string ascii;
        while (ascii.size() < units) ascii += u"key: value\n  - item\n";
        texts.push_back(ascii.substr(0, units));
        texts.push_back(randomText(rng, units / 2));
        std::u16string pairs;
        while (pairs.size() < units) pairs += u"\U0001F600";
        texts.push_back(pairs);
    }
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        Rope fromBytes;
        ASSERT_TRUE(fromBytes.assignUtf8(utf8FromUtf16(text)));
        const Rope fromText(text);
        ASSERT_EQ(chunksOf(fromBytes), chunksOf(fromText));
        ASSERT_EQ(fromBytes.depth(), fromText.depth());
        ASSERT_EQ(fromBytes.lineCount(), fromText.lineCount());
        for (uint64_t line = 0; line < fromText.lineCount(); line += 7) ASSERT_EQ(fromBytes.lineStart(line), modelLineStart(text, line));
        std::u16string model = text;
        for (int edit = 0; edit < 20; ++edit) {
            const uint64_t at = std::uniform_int_distribution<uint64_t>(0, model.size())(rng);
            const uint64_t end = std::min<uint64_t>(model.size(), at + rng() % 3000);
            fromBytes.remove(at, end);
            model.erase(size_t(at), size_t(end - at));
            const std::u16string piece = randomText(rng, rng() % 400);
            fromBytes.insert(at, piece);
            model.insert(size_t(at), piece);
            expectSameAsModel(fromBytes, model, rng);
        }
    }
}

// Ill-formed bytes are refused wherever they fall: inside, before and after runs of ASCII the
// reader takes many bytes at a time, and at the very end. Well-formed neighbours of each are read.
TEST(RopeTest, Utf8RefusesIllFormedBytesAnywhere) {
    const char* const bad[] = {
        "\x80",              // a continuation byte alone
        "\xC0\x80",          // overlong
        "\xC1\xBF",          // overlong
        "\xE0\x80\x80",      // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF0\x80\x80\x80",  // overlong
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF5\x80\x80\x80",  // not a lead
        "\xFF",
        "\xE4\xB8",          // cut short
        "\xF0\x9F\x98",      // cut short
        "\xC3\x28",          // a lead without its continuation
    };
    const char* const good[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBE"};
    const std::string run(40, 'x');
    for (const size_t at : {0, 1, 7, 15, 16, 17, 31, 32, 40}) {
        for (const char* b : bad) {
            const std::string bytes = run.substr(0, at) + b + run.substr(at);
            const std::string atEnd = run.substr(0, at) + b;
            for (const std::string& s : {bytes, atEnd}) {
                Rope rope(u"kept");
                EXPECT_FALSE(rope.assignUtf8(s)) << at << " " << s;
                EXPECT_EQ(rope.text(), u"kept");
            }
        }
        for (const char* g : good) {
            const std::string bytes = run.substr(0, at) + g + "\n" + run.substr(at);
            Rope rope;
            ASSERT_TRUE(rope.assignUtf8(bytes)) << at << " " << g;
            EXPECT_EQ(rope.text(), utf16FromUtf8(bytes));
            EXPECT_EQ(rope.lineCount(), 2u);
        }
    }
}

TEST(RopeAnalysisTest, Folds) {
    struct Case {
        const char16_t* text;
        std::vector<FoldRange> folds;
    } cases[] = {
        {u"a:\n  b\n  c\nd", {{0, 2}}},
        {u"a:\n  b\n\n  c\n\nd", {{0, 3}}},           // blank lines inside; trailing ones not
        {u"a:\n  b:\n    c\n  d", {{0, 3}, {1, 2}}},
        {u"f() {\nx;\n}", {{0, 2}}},                  // brackets without indentation
        {u"[1, {2}]\n", {}},                          // a pair on one line folds nothing
        {u"a\n\tb\nc", {{0, 1}}},
        {u"x ) (\n", {}},                             // unpaired brackets
    };
    for (const auto& c : cases) EXPECT_EQ(computeFolds(Rope(c.text), 4), c.folds) << std::string(utf8FromUtf16(c.text));
}

TEST(RopeAnalysisTest, MatchingBrackets) {
    const Rope rope(u"f(a[1], {b(2)})\n)");
    struct Case {
        uint64_t at;
        std::optional<uint64_t> match;
    } cases[] = {{1, 14}, {14, 1}, {3, 5}, {8, 13}, {10, 12}, {0, std::nullopt}, {16, std::nullopt}, {99, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(matchingBracket(rope, c.at), c.match) << c.at;
}

TEST(RopeAnalysisTest, GuidesForAViewport) {
    const Rope rope(u"a:\n  b:\n    c\n\n    d\n  e\nf");
    const std::vector<GuideBlock> all{{1, 5, 0, 0}, {2, 4, 1, 2}};
    EXPECT_EQ(computeGuides(rope, 0, 6, 4), all);
    // A viewport inside the blocks still gets them whole, from context above and below.
    EXPECT_EQ(computeGuides(rope, 3, 3, 4), all);
    EXPECT_EQ(computeGuides(rope, 5, 6, 4), std::vector<GuideBlock>{all[0]});
    EXPECT_EQ(computeGuides(rope, 9, 12, 4), std::vector<GuideBlock>{});
}

TEST(RopeAnalysisTest, Words) {
    const Rope rope(u"proxy-groups: [Auto_1, 2x, x]\nproxy 名前 \U0001F600ok");
    const std::vector<std::u16string> words{u"proxy", u"groups", u"Auto_1", u"名前", u"\U0001F600ok"};
    EXPECT_EQ(extractWords(rope), words);
}

}  // namespace
}  // namespace ovplat::native
