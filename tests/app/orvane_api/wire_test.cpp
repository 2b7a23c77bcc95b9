/*
 * Pins the byte format down with hand-written hex, so that a writer and a reader wrong in the same
 * way would still be noticed. The writer is checked for its encodings, its buffer growth and who
 * frees the buffer; the reader for round trips and for refusing bad input with WireDecodeError. On
 * top of them, replies are followed from the status byte to the value or exception it selects, and
 * records are decoded and compared. Tables hold their reads and writes as functions, so one loop
 * can cover many value types.
 */
#include "app/orvane_api/records.h"
#include "app/orvane_api/reply.h"
#include "app/orvane_api/wire.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov {
namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped digit in a table
// gives shorter bytes instead of an error.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

struct EncodeCase {
    const char* name;
    std::function<void(WireWriter&)> write;
    const char* bytes;
};

TEST(WireWriter, EncodesEachTypeLittleEndian) {
    // Lengths count bytes, not characters: the single é is written with length 2. An absent
    // optional is the one byte 00 with nothing after it, a present one is 01 and then the value.
    // The list of `a` and an empty text is a count of 2, then length 1 with 61, then length 0.
    // Enums travel as a four-byte index.
    const EncodeCase cases[] = {
        {"true", [](WireWriter& w) { w.writeBool(true); }, "01"},
        {"false", [](WireWriter& w) { w.writeBool(false); }, "00"},
        {"i32 -2", [](WireWriter& w) { w.writeI32(-2); }, "feffffff"},
        {"u32", [](WireWriter& w) { w.writeU32(0x01020304); }, "04030201"},
        {"u64", [](WireWriter& w) { w.writeU64(0x0102030405060708ULL); }, "0807060504030201"},
        {"f64 1.5", [](WireWriter& w) { w.writeF64(1.5); }, "000000000000f83f"},
        {"text abc", [](WireWriter& w) { w.writeText(QStringLiteral("abc")); }, "03000000616263"},
        {"empty text", [](WireWriter& w) { w.writeText(QString()); }, "00000000"},
        {"text non-ASCII", [](WireWriter& w) { w.writeText(QString::fromUtf8("\xc3\xa9")); }, "02000000c3a9"},
        {"bytes", [](WireWriter& w) { w.writeBytes(hex("00ff")); }, "0200000000ff"},
        {"absent", [](WireWriter& w) { w.writeOptional(std::optional<quint32>(), [](WireWriter& x, quint32 v) { x.writeU32(v); }); }, "00"},
        {"present", [](WireWriter& w) { w.writeOptional(std::optional<quint32>(7), [](WireWriter& x, quint32 v) { x.writeU32(v); }); }, "0107000000"},
        {"empty list", [](WireWriter& w) { w.writeList(QList<QString>(), [](WireWriter& x, const QString& s) { x.writeText(s); }); }, "00000000"},
        {"list of texts", [](WireWriter& w) { w.writeList(QList<QString>{QStringLiteral("a"), QString()}, [](WireWriter& x, const QString& s) { x.writeText(s); }); },
         "02000000" "0100000061" "00000000"},
        {"enum index", [](WireWriter& w) { writeEnum(w, WifiSsidPermission::permanentlyDenied); }, "02000000"},
    };
    for (const auto& c : cases) {
        WireWriter w(HeapAllocator::shared());
        c.write(w);
        // Both sides are turned to hex so that a failure prints readable bytes.
        EXPECT_EQ(w.bytes().toHex(), hex(c.bytes).toHex()) << c.name;
    }
}

// A recording allocator: the library's allocator sees 8 bytes first, then doubling or the
// size needed, whichever is larger.
class RecordingAllocator final : public BufferAllocator {
public:
    uint8_t* allocate(int32_t capacity) override {
        // Requests from allocate and resize go into one list, which keeps the order in which the
        // writer asked for them.
        sizes.append(capacity);
        return HeapAllocator::shared().allocate(capacity);
    }
    uint8_t* resize(uint8_t* buffer, int32_t old, int32_t capacity) override {
        sizes.append(capacity);
        // The memory itself comes from HeapAllocator, which is why a taken buffer can be given
        // back to HeapAllocator directly without being counted here.
        return HeapAllocator::shared().resize(buffer, old, capacity);
    }
    void release(uint8_t* buffer, int32_t capacity) override {
        ++released;
        HeapAllocator::shared().release(buffer, capacity);
    }
    QList<int32_t> sizes;
    int released = 0;
};

TEST(WireWriter, GrowsToTwiceOrWhatIsNeededAndFreesUntakenBuffers) {
    RecordingAllocator allocator;
    {
        // The inner scope ends the writer's life with its buffer untaken, so its destructor has to
        // release it, once.
        WireWriter w(allocator);
        w.writeU64(1);                           // fits the first 8
        w.writeBool(true);                       // 9 -> 16
        // Nine bytes are in use; the length prefix adds 4 and the data 40, which makes 53.
        // Doubling 16 would give only 32, so the needed size wins.
        w.writeBytes(QByteArray(40, 'x'));       // 53 needed -> 53
        EXPECT_EQ(w.length(), 53);
    }
    EXPECT_EQ(allocator.sizes, (QList<int32_t>{8, 16, 53}));
    EXPECT_EQ(allocator.released, 1);

    WireWriter taken(allocator);
    taken.writeU32(3);
    // From here the caller owns the buffer. It must be released with its capacity of 8, not with
    // the 4 bytes written, because the allocator is told the allocated size.
    WireWriter::Buffer b = taken.take();
    EXPECT_EQ(b.length, 4);
    EXPECT_EQ(b.capacity, 8);
    HeapAllocator::shared().release(b.data, b.capacity);
    EXPECT_EQ(allocator.released, 1);  // the taken buffer belongs to whoever took it
}

TEST(WireReader, ReadsWhatTheWriterWrote) {
    WireWriter w(HeapAllocator::shared());
    w.writeBool(true);
    w.writeI32(-5);
    // All 64 bits set would show a value cut to 32 bits on either side.
    w.writeU64(~0ULL);
    // A value with an exact binary form, so it can be compared for equality after the trip.
    w.writeF64(-0.25);
    w.writeText(QString::fromUtf8("h\xc3\xa9llo"));
    w.writeBytes(hex("0001"));
    const QByteArray bytes = w.bytes();
    WireReader r(bytes);
    EXPECT_TRUE(r.readBool());
    EXPECT_EQ(r.readI32(), -5);
    EXPECT_EQ(r.readU64(), ~0ULL);
    EXPECT_EQ(r.readF64(), -0.25);
    EXPECT_EQ(r.readText(), QString::fromUtf8("h\xc3\xa9llo"));
    EXPECT_EQ(r.readBytes(), hex("0001"));
    // Nothing left over means that each read took exactly the bytes its write produced.
    EXPECT_EQ(r.remaining(), 0);
}

TEST(WireReader, AnyNonZeroByteIsTrue) {
    // The writer emits only 00 and 01, but the reader also takes 02 and ff as true.
    const QByteArray bytes = hex("02ff00");
    WireReader r(bytes);
    EXPECT_TRUE(r.readBool());
    EXPECT_TRUE(r.readBool());
    EXPECT_FALSE(r.readBool());
}

struct BadInput {
    const char* name;
    const char* bytes;
    std::function<void(WireReader&)> read;
};

TEST(WireReader, RejectsNegativeOversizedTruncatedAndMalformedValues) {
    // Counts are checked against what is left: 16 elements cannot come from two bytes, and two
    // elements of at least 4 bytes, the second argument of readList, cannot come from four.
    // ffffffff is refused as a length because its sign bit is set. The UTF-8 rows are a lead byte
    // without its continuation, a longer form than needed, and an encoded surrogate. An enum index
    // of 3 is one past permanentlyDenied.
    const BadInput cases[] = {
        {"empty i32", "", [](WireReader& r) { r.readU32(); }},
        {"short u64", "01020304050607", [](WireReader& r) { r.readU64(); }},
        {"count with the sign bit", "ffffffff", [](WireReader& r) { r.readBytes(); }},
        {"count 2^31", "00000080", [](WireReader& r) { r.readText(); }},
        {"text longer than what is left", "0500000061626364", [](WireReader& r) { r.readText(); }},
        {"list count beyond the bytes", "10000000" "0000", [](WireReader& r) { r.readList([](WireReader& x) { return x.readBool(); }); }},
        {"list of u32 that cannot fit", "02000000" "01000000", [](WireReader& r) { r.readList([](WireReader& x) { return x.readU32(); }, 4); }},
        {"invalid UTF-8", "02000000c328", [](WireReader& r) { r.readText(); }},
        {"overlong UTF-8", "02000000c0af", [](WireReader& r) { r.readText(); }},
        {"UTF-8 surrogate", "03000000eda080", [](WireReader& r) { r.readText(); }},
        {"enum index past the end", "03000000", [](WireReader& r) { readEnum<WifiSsidPermission>(r); }},
        {"enum index negative", "ffffffff", [](WireReader& r) { readEnum<IpcEventKind>(r); }},
        {"absent flag then truncated value", "01", [](WireReader& r) { r.readOptional([](WireReader& x) { return x.readU32(); }); }},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = hex(c.bytes);
        WireReader r(bytes);
        EXPECT_THROW(c.read(r), WireDecodeError) << c.name;
    }
}

TEST(Reply, DecodesEachActionAndIgnoresTrailingBytes) {
    auto text = [](WireReader& r) { return r.readText(); };
    // Status 0 and a text of length 3; the two ff bytes after it are left unread without an error.
    EXPECT_EQ(decodeReply(hex("0003000000616263ffff"), text, raiseTextError), QStringLiteral("abc"));
    try {
        // Status 1 hands the rest to the error reader, which turns the text `no` into a
        // NativeError. The try block is there to look at the message, which EXPECT_THROW would not
        // allow.
        decodeReply(hex("0102000000" "6e6f"), text, raiseTextError);
        ADD_FAILURE() << "error reply returned";
    } catch (const NativeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no"));
    }
    // Status 2 ends a stream and needs no payload.
    EXPECT_THROW(decodeReply(hex("02"), text, raiseTextError), StreamClosed);
    try {
        // Status 3 also carries a text but raises NativeFailure, so callers can tell a panic from
        // an error the operation reported.
        decodeReply(hex("0304000000" "626f6f6d"), text, raiseTextError);
        ADD_FAILURE() << "panic reply returned";
    } catch (const NativeFailure& e) {
        EXPECT_EQ(e.message(), QStringLiteral("boom"));
    }
}

TEST(Reply, FramingFaultsAreProtocolErrorsCarryingTheBytes) {
    auto none = [](WireReader& r) { decodeNothing(r); };
    // Even a reply without a value has a status byte, so an empty one is a framing fault.
    EXPECT_THROW(decodeReply(QByteArray(), none, raiseTextError), BridgeProtocolError);
    try {
        // Known statuses end at 3.
        decodeReply(hex("04"), none, raiseTextError);
        ADD_FAILURE();
    } catch (const BridgeProtocolError& e) {
        EXPECT_EQ(e.reply(), hex("04"));
    }
    try {
        // An error reply to an operation that has no error reader. It is well formed, yet it
        // breaks the agreement between the two sides, so it counts as a protocol error.
        decodeReply(hex("0100000000"), none, nullptr);
        ADD_FAILURE();
    } catch (const BridgeProtocolError& e) {
        EXPECT_EQ(e.reply(), hex("0100000000"));
    }
}

TEST(Records, IpcEventDecodesEveryKindAndOptionalField) {
    struct Case {
        const char* bytes;
        IpcEventKind kind;
        std::optional<quint32> pid;
        QByteArray frame;
        std::optional<QString> message;
    };
    // Each row splits its bytes by field: kind, optional pid, frame with its length, optional
    // message. In the first, 01 says a pid follows and 2a000000 is 42. The two disconnected rows
    // differ only in whether a message is present.
    const Case cases[] = {
        {"00000000" "012a000000" "00000000" "00", IpcEventKind::connected, 42u, {}, std::nullopt},
        {"00000000" "00" "00000000" "00", IpcEventKind::connected, std::nullopt, {}, std::nullopt},
        {"01000000" "00" "020000007b7d" "00", IpcEventKind::message, std::nullopt, "{}", std::nullopt},
        {"02000000" "00" "00000000" "00", IpcEventKind::disconnected, std::nullopt, {}, std::nullopt},
        {"02000000" "00" "00000000" "010300000045505f", IpcEventKind::disconnected, std::nullopt, {}, QStringLiteral("EP_")},
        {"03000000" "00" "00000000" "010100000078", IpcEventKind::failed, std::nullopt, {}, QStringLiteral("x")},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = hex(c.bytes);
        WireReader r(bytes);
        IpcEvent e = IpcEvent::decode(r);
        EXPECT_EQ(e.kind, c.kind) << c.bytes;
        EXPECT_EQ(e.peerPid, c.pid) << c.bytes;
        EXPECT_EQ(e.bytes, c.frame) << c.bytes;
        EXPECT_EQ(e.message, c.message) << c.bytes;
    }
    // Only the kind is bad, one past `failed`; the other fields are well formed, so they cannot be
    // the cause of the throw.
    const QByteArray badKind = hex("04000000" "00" "00000000" "00");
    WireReader r(badKind);
    EXPECT_THROW(IpcEvent::decode(r), WireDecodeError);
}

TEST(Records, ListFieldsCompareByIdentity) {
    IpcEvent a{IpcEventKind::message, std::nullopt, QByteArray("frame"), std::nullopt};
    // Copying a QByteArray shares its storage, so the copy has the same identity. `equalBytes`
    // builds its own array from the same literal and compares as different.
    IpcEvent sameList = a;
    IpcEvent equalBytes{IpcEventKind::message, std::nullopt, QByteArray("frame"), std::nullopt};
    EXPECT_EQ(a, sameList);
    // Equal records must hash alike, or lookups in a QSet or QHash would miss them.
    EXPECT_EQ(qHash(a), qHash(sameList));
    EXPECT_NE(a, equalBytes);
    // Records without list fields compare by value, even when built separately.
    EXPECT_EQ((NetworkState{true, false}), (NetworkState{true, false}));
    EXPECT_NE((NetworkState{true, false}), (NetworkState{true, true}));
}

}  // namespace
}  // namespace ov
