// The editor's text buffer through the binding: against the real liborvane_api.so (edits in
// UTF-16 units against a QString, the rope-building errors, uploads) and against the fake
// library for the calling order of an upload.

#include "bridge_fixture.h"

#include "app/orvane_api/api/editor.h"
#include "app/orvane_api/orvane_lib.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace ov {
namespace {

using testing::FakeLibrary;
using testing::run;

// The library instance is shared by the whole process, so the suite initialises it only when
// nothing has done so yet and leaves it running for whatever follows.
class RopeBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!OrvaneLib::instance().isInitialized()) run(OrvaneLib::instance().init());
    }
};

TEST_F(RopeBridgeTest, PositionsLinesAndEdges) {
    // Eleven UTF-16 units with three newlines make four lines, the third of them empty. Their
    // starts are 0, 3, 6 and 7.
    auto rope = RopeBridge::create(QStringLiteral("ab\ncd\n\nlast"));
    EXPECT_EQ(rope->lenChars(), 11u);
    EXPECT_EQ(rope->lenLines(), 4u);
    EXPECT_EQ(rope->slice(2, 2), QString());
    // An empty range removes nothing, so the text below differs from the original only by the `!`
    // appended at lenChars().
    rope->remove(1, 1);
    rope->insert(rope->lenChars(), QStringLiteral("!"));
    EXPECT_EQ(rope->getText(), QStringLiteral("ab\ncd\n\nlast!"));
    const QList<QString> lines = rope->cachedLinesRange(0, rope->lenLines());
    ASSERT_EQ(lines.size(), 4);
    for (quint64 i = 0; i < rope->lenLines(); ++i) {
        EXPECT_EQ(lines[qsizetype(i)], rope->line(i));
        // A position just after a newline belongs to the line it starts, so going from line to
        // position and back gives the same line, the empty one included.
        EXPECT_EQ(rope->charToLine(rope->lineToChar(i)), i);
    }
    EXPECT_EQ(lines, (QList<QString>{"ab", "cd", "", "last!"}));
    EXPECT_EQ(rope->cachedLinesRange(2, 99), (QList<QString>{"", "last!"}));  // cut at the line count
}

TEST_F(RopeBridgeTest, FollowsAQStringOverRandomEditsWithSurrogatePairs) {
    // The pieces take one to four bytes in UTF-8, and the last character takes two UTF-16 units.
    // Byte, character and unit offsets therefore drift apart, and an index counted in the wrong
    // measure soon disagrees with the model.
    const QString pieces[] = {"a", "\n", QString::fromUtf8("é"), QString::fromUtf8("中"), QString::fromUtf8("\xF0\x9F\x98\x80"), "  "};
    // The fixed seed repeats the same edits on each run, so the step number printed by a failing
    // assertion is enough to find the edit again.
    std::mt19937 rng(19);
    auto randomText = [&](int n) {
        QString s;
        // `n` counts pieces, not units: one piece may add two units, so the result can be longer
        // than `n`.
        for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
        return s;
    };
    // Never between the halves of a pair: the wire carries only whole characters.
    auto whole = [](const QString& s, qsizetype p) { return p > 0 && p < s.size() && s[p].isLowSurrogate() ? p - 1 : p; };
    QString model = randomText(400);
    auto rope = RopeBridge::create(model);
    for (int step = 0; step < 3000; ++step) {
        // The + 1 makes the end of the text a possible position and keeps the divisor above zero
        // when the model is empty.
        const qsizetype a = whole(model, qsizetype(rng() % quint64(model.size() + 1)));
        if (rng() % 2) {
            const QString text = randomText(1 + int(rng() % 3));
            rope->insert(quint64(a), text);
            model.insert(a, text);
        } else {
            // The range spans at most five units and stops at the end of the text. Moving `b` back
            // cannot take it below `a`, since `a` is already whole: with `a` before a pair and one
            // unit drawn, `b` falls back to `a` and the removal is empty.
            const qsizetype b = whole(model, std::min(model.size(), a + qsizetype(rng() % 6)));
            rope->remove(quint64(a), quint64(b));
            model.remove(a, b - a);
        }
        // Checked after each edit, so a divergence is reported at the step that caused it and not
        // 3000 edits later.
        ASSERT_EQ(rope->lenChars(), quint64(model.size())) << step;
        const qsizetype p = whole(model, qsizetype(rng() % quint64(model.size() + 1)));
        ASSERT_EQ(rope->slice(quint64(p), quint64(model.size())), model.mid(p)) << step;
        // The line of a position is the number of newlines before it; a newline at `p` itself
        // still counts as part of the line it ends.
        ASSERT_EQ(rope->charToLine(quint64(p)), quint64(model.left(p).count(u'\n'))) << step;
    }
    EXPECT_EQ(rope->getText(), model);
    // A final newline opens one more, empty line, hence the + 1.
    EXPECT_EQ(rope->lenLines(), quint64(model.count(u'\n') + 1));
    EXPECT_EQ(run(rope->utf8Bytes()), model.toUtf8());
}

TEST_F(RopeBridgeTest, SnapshotsAndSameText) {
    auto rope = RopeBridge::create(QStringLiteral("key: value\n"));
    auto saved = rope->snapshot();
    // An empty edit turns sameText into a plain comparison of the two texts.
    EXPECT_TRUE(rope->sameText(*saved, 0, 0, QString()));
    rope->insert(5, QStringLiteral("new "));
    EXPECT_FALSE(saved->sameText(*rope, 0, 0, QString()));
    // The edit is applied to the receiver's text: `key: ` is five units long, so putting `new ` at
    // 5 turns the saved text into the edited one. The rope itself is not changed by asking.
    EXPECT_TRUE(saved->sameText(*rope, 5, 0, QStringLiteral("new ")));
    EXPECT_TRUE(rope->sameText(*rope, 0, 0, QString()));
    EXPECT_EQ(saved->getText(), QStringLiteral("key: value\n"));  // the edit did not reach it
}

TEST_F(RopeBridgeTest, BuildingErrorsAreTyped) {
    struct Case {
        const char* name;
        // Kept as a function so that the rope is opened inside the try block below, where an error
        // raised at the call or while the task runs is caught alike.
        std::function<QCoro::Task<std::shared_ptr<RopeBridge>>()> open;
        EditorOpenErrorKind kind;
    };
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString bad = folder + "/bad.yaml";
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with valid text, so the error must come from reading past the good bytes to
    // 0xFF, which UTF-8 does not use at all.
    f.write("ok\n\xFF");
    f.close();
    // The upload case is one full chunk plus a lone 0xC3, which announces a second byte that does
    // not come. One byte over the chunk size is enough to send it through the chunked path.
    const Case cases[] = {
        {"lone 0xFF", [] { return RopeBridge::fromUtf8(QByteArray("\xFF")); }, EditorOpenErrorKind::notUtf8},
        {"missing file", [&] { return RopeBridge::openFile(folder + "/none.yaml"); }, EditorOpenErrorKind::notFound},
        {"a folder", [&] { return RopeBridge::openFile(folder); }, EditorOpenErrorKind::unreadable},
        {"bad bytes in a file", [&] { return RopeBridge::openFile(bad); }, EditorOpenErrorKind::notUtf8},
        {"bad bytes in an upload",
         [] { return RopeBridge::fromUtf8Chunked(QByteArray(kRopeChunkBytes, 'a') + "\xC3"); }, EditorOpenErrorKind::notUtf8},
    };
    for (const auto& c : cases) {
        try {
            run(c.open());
            // Recorded without leaving the loop, so the remaining cases still run. An exception of
            // another type is not caught here and fails the test.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const EditorOpenError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
        }
    }
}

TEST_F(RopeBridgeTest, FilesAndUploadsKeepCharactersCutByChunks) {
    // Three-byte characters straddle every chunk boundary of the upload.
    QString text;
    while (text.size() < 600000) text += QString::fromUtf8("line 中文 ") + QString::number(text.size()) + u'\n';
    // Each line carries the text length at which it was added, so no two lines are equal and a
    // lost or swapped chunk would change the result. The first, `line 中文 0` with its newline, is
    // 10 units but 14 bytes.
    const QByteArray bytes = text.toUtf8();
    // Guards the test's own premise: more than two chunks of data means there are at least two
    // inner boundaries to cross.
    ASSERT_GT(bytes.size(), 2 * kRopeChunkBytes);
    auto uploaded = run(RopeBridge::fromUtf8Chunked(bytes));
    EXPECT_EQ(uploaded->lenChars(), quint64(text.size()));
    EXPECT_EQ(run(uploaded->utf8Bytes()), bytes);

    QTemporaryDir dir;
    QFile f(dir.filePath("doc.yaml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    auto opened = run(RopeBridge::openFile(f.fileName()));
    // The file and the upload are separate ways in; the empty edit compares the two resulting
    // ropes directly.
    EXPECT_TRUE(opened->sameText(*uploaded, 0, 0, QString()));
}

TEST_F(RopeBridgeTest, AnalysesCrossTheBridge) {
    auto rope = RopeBridge::create(QStringLiteral("rules:\n  - a: [1,\n    2]\n  - b\nend"));
    const auto folds = run(rope->foldsComputeAll(2));
    EXPECT_TRUE(folds.contains(OrvaneFoldRange{0, 3}));
    EXPECT_TRUE(folds.contains(OrvaneFoldRange{1, 2}));
    EXPECT_EQ(rope->foldsFindMatchingBracket(14), std::optional<quint64>(23));
    // Position 0 holds `r`, not a bracket, and the answer is an empty optional, not an error.
    EXPECT_EQ(rope->foldsFindMatchingBracket(0), std::nullopt);
    EXPECT_EQ(rope->guidesComputeViewport(0, 5, 2).value(0), (GuideBlock{1, 3, 0, 0}));
    const auto words = run(rope->wordsExtract());
    // Only membership is checked, so the order of the words and any further ones stay free.
    EXPECT_TRUE(words.contains(QStringLiteral("rules")) && words.contains(QStringLiteral("end")));
}

TEST_F(RopeBridgeTest, AReleasedRopeRefusesCalls) {
    auto rope = RopeBridge::create(QStringLiteral("x"));
    rope->release();
    EXPECT_THROW(rope->lenChars(), HandleReleasedError);
    rope->release();  // a second release does nothing
}

// ---------------------------------------------------------------------------------------------
// The calling order of an upload, against the fake library

QByteArray handleReply(quint64 address) {
    // A status byte of 0 for success, eight bytes of address and four of size, 13 in all. The
    // numbers are copied straight from memory, which gives the little-endian wire order on a
    // little-endian host.
    QByteArray reply(1, '\0');
    reply.append(reinterpret_cast<const char*>(&address), 8);
    const qint32 size = 64;
    reply.append(reinterpret_cast<const char*>(&size), 4);
    return reply;
}

class RopeUploadOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The replies are installed before initWith because initialising already calls the
        // library. A lone zero byte is a success without a value.
        fake.syncReply = [](const FakeLibrary::Call& c) {
            return c.operation == ORVANE_OP_ROPE_UPLOAD_NEW ? handleReply(kUpload) : QByteArray(1, '\0');
        };
        fake.asyncReply = [this](const FakeLibrary::Call& c) {
            // Status 3 marks a native failure; a four-byte length and the text `full` follow. The
            // explicit 9 is needed because the literal contains zero bytes.
            if (c.operation == ORVANE_OP_ROPE_UPLOAD_PUSH && failPush) return QByteArray("\x03\x04\0\0\0full", 9);
            if (c.operation == ORVANE_OP_ROPE_FROM_UTF8 || c.operation == ORVANE_OP_ROPE_UPLOAD_FINISH) return handleReply(kRope);
            return QByteArray(1, '\0');
        };
        run(lib.initWith([this] { return fake.binding(); }));
    }
    QList<int32_t> operations() {
        QList<int32_t> ops;
        for (const auto& c : fake.calls)
            if (c.operation != ORVANE_OP_INIT_APP) ops.append(c.operation);
        return ops;
    }
    // Two different addresses let the tests tell a release of the upload from a release of the
    // rope.
    static constexpr quint64 kUpload = 0x1000, kRope = 0x2000;
    // Declared before `lib`, so it is destroyed after it and is still there while `lib` shuts
    // down.
    FakeLibrary fake;
    OrvaneLib lib;
    bool failPush = false;
};

TEST_F(RopeUploadOrderTest, OneCallUpToAChunkThenPushesInOrder) {
    // Exactly one chunk still goes out as a single call: the limit is inclusive.
    run(RopeBridge::fromUtf8Chunked(lib.apiShared(), QByteArray(kRopeChunkBytes, 'a')));
    EXPECT_EQ(operations(), QList<int32_t>{ORVANE_OP_ROPE_FROM_UTF8});

    // Drops the initialisation and the first upload, so that calls[0] to calls[2] below are the
    // new upload's own.
    fake.calls.clear();
    QByteArray bytes(kRopeChunkBytes, 'b');
    bytes.append('c');
    run(RopeBridge::fromUtf8Chunked(lib.apiShared(), bytes));
    EXPECT_EQ(operations(), (QList<int32_t>{ORVANE_OP_ROPE_UPLOAD_NEW, ORVANE_OP_ROPE_UPLOAD_PUSH, ORVANE_OP_ROPE_UPLOAD_PUSH,
                                            ORVANE_OP_ROPE_UPLOAD_FINISH}));
    // The total size first, then the chunks whole and in order (after the handle's 8 bytes and
    // the 4-byte count).
    EXPECT_EQ(fake.calls[0].request.size(), 8);
    EXPECT_EQ(fake.calls[1].request.mid(12), bytes.left(kRopeChunkBytes));
    EXPECT_EQ(fake.calls[2].request.mid(12), QByteArray("c"));
    // Finishing does not replace the release: the upload handle is given back after success too.
    EXPECT_TRUE(fake.released.contains(kUpload));
}

TEST_F(RopeUploadOrderTest, AFailedPushReleasesTheUploadAndReachesTheCaller) {
    // The reply function reads this flag at each call, so setting it after SetUp still takes
    // effect. Of the three chunks only the first is pushed, with no finish after the failure.
    failPush = true;
    EXPECT_THROW(run(RopeBridge::fromUtf8Chunked(lib.apiShared(), QByteArray(3 * kRopeChunkBytes, 'a'))), NativeFailure);
    EXPECT_EQ(operations(), (QList<int32_t>{ORVANE_OP_ROPE_UPLOAD_NEW, ORVANE_OP_ROPE_UPLOAD_PUSH}));
    EXPECT_TRUE(fake.released.contains(kUpload));
}

}  // namespace
}  // namespace ov
