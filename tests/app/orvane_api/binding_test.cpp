/*
 * Drives the bridge against a fake library and checks the bytes in both directions. A test sets
 * the fake's reply callbacks, initialises the bridge through the fake's binding, calls an
 * operation and then inspects the recorded request, the decoded result or the exception. Replies
 * start with an action byte, and streams receive their items through a channel whose number is
 * sent in the request. The later tests cover how streams end and how references to native handles
 * are counted.
 */
#include "bridge_fixture.h"

#include "app/orvane_api/api/ipc.h"
#include "app/orvane_api/api/system.h"
#include "app/orvane_api/orvane_lib.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::FakeLibrary;
using testing::run;

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Uses the bridge's own writer, so the expected bytes follow its text format: a little-endian
// 32-bit length, then UTF-8.
QByteArray textBytes(const QString& s) {
    WireWriter w(HeapAllocator::shared());
    w.writeText(s);
    return w.bytes();
}

class BindingTest : public ::testing::Test {
protected:
    void initialise() { run(lib.initWith([this] { return fake.binding(); })); }
    int callsTo(int32_t op) {
        int n = 0;
        for (const auto& c : fake.calls) n += c.operation == op;
        return n;
    }
    // Declared before lib so that it outlives it: members are destroyed in reverse order, and the
    // binding calls into this object.
    FakeLibrary fake;
    OrvaneLib lib;
};

TEST_F(BindingTest, OperationsBeforeInitFailWithoutReachingTheLibrary) {
    (void)fake.binding();
    EXPECT_THROW(lib.api(), BridgeStateError);
    try {
        lib.api();
    } catch (const BridgeStateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("await OrvaneLib.init first"))) << e.message().toStdString();
    }
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(BindingTest, InitRunsInitAppAndRefusesASecondInit) {
    initialise();
    EXPECT_TRUE(lib.isInitialized());
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].operation, ORVANE_OP_INIT_APP);
    EXPECT_TRUE(fake.calls[0].request.isEmpty());
    EXPECT_THROW(run(lib.initWith([this] { return fake.binding(); })), BridgeStateError);
    EXPECT_TRUE(lib.isInitialized());
}

TEST_F(BindingTest, AnotherInterfaceVersionLeavesTheBridgeUninitialised) {
    // A newer, an older and a zero version all fail, so the match must be exact and not merely at
    // least the expected number.
    for (int32_t version : {ORVANE_API_VERSION + 1, ORVANE_API_VERSION - 1, 0}) {
        OrvaneLib fresh;
        fake.version = version;
        try {
            run(fresh.initWith([this] { return fake.binding(); }));
            ADD_FAILURE() << "version " << version << " accepted";
        } catch (const BridgeStateError& e) {
            // The expected number is written out here, so a change of ORVANE_API_VERSION needs
            // this text changed too.
            EXPECT_TRUE(e.message().contains(QStringLiteral("expected 279494019, the library has %1").arg(version)))
                << e.message().toStdString();
        }
        EXPECT_FALSE(fresh.isInitialized());
    }
    // The version is compared before anything is dispatched, so not even the init operation was
    // sent.
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(BindingTest, AMissingEntryPointSaysHowTheLibraryWasLoaded) {
    fake.missing.insert("orvane_api_version");
    try {
        run(lib.initWith([this] { return fake.binding(); }));
        ADD_FAILURE();
    } catch (const BridgeError& e) {
        // The text in parentheses is the description that the fake passes to its DispatchBinding.
        EXPECT_TRUE(e.message().contains(QStringLiteral("may not have been loaded correctly (the test's fake library)")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(lib.isInitialized());
}

TEST_F(BindingTest, AFailingInitAppFailsInitButKeepsTheBridge) {
    // Action byte 03 with a text arrives as NativeFailure, whereas 01 arrives as NativeError.
    fake.asyncReply = [](const FakeLibrary::Call&) { return hex("03") + textBytes(QStringLiteral("no display")); };
    try {
        initialise();
        ADD_FAILURE();
    } catch (const NativeFailure& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no display"));
    }
    EXPECT_TRUE(lib.isInitialized());
}

TEST_F(BindingTest, RequestsCarryTheArgumentsInTableOrder) {
    initialise();
    // 00 is the success action and 01 the value true.
    fake.asyncReply = [](const FakeLibrary::Call&) { return hex("0001"); };
    EXPECT_TRUE(run(lib.api().setAutostart(QStringLiteral("/opt/ov/OstrelVeltra"), false)));
    const QByteArray name = textBytes(QStringLiteral("OstrelVeltra"));
    // Two leading texts, both OstrelVeltra, precede the path that the caller passed. The final 00
    // is the false argument.
    EXPECT_EQ(fake.calls.last().request.toHex(),
              (name + name + textBytes(QStringLiteral("/opt/ov/OstrelVeltra")) + hex("00")).toHex());

    EXPECT_TRUE(run(lib.api().startSystemProxy(7890, {QStringLiteral("localhost")}, std::nullopt)));
    // 7890 is 0x1ed2, hence d2 1e 00 00 in little-endian order. A list count of 1 and its text
    // follow, and 00 stands for the absent optional.
    EXPECT_EQ(fake.calls.last().request.toHex(), (hex("d21e0000") + hex("01000000") + textBytes(QStringLiteral("localhost")) + hex("00")).toHex());
}

TEST_F(BindingTest, SyncRepliesAreFreedAlsoWhenDecodingFails) {
    initialise();
    struct Case {
        const char* reply;
        std::optional<quint32> value;
        bool fails;
    };
    // The first byte is the action and the second tells whether a value is present. In the first
    // case 2c230000 is 0x232c, which is 9004.
    const Case cases[] = {
        {"00012c230000", 9004u, false},
        {"0000", std::nullopt, false},
        {"0001", std::nullopt, true},       // truncated u32
        {"01", std::nullopt, true},         // error action without an error value
        {"09", std::nullopt, true},         // unknown action
    };
    for (const auto& c : cases) {
        fake.syncReply = [&](const FakeLibrary::Call&) { return hex(c.reply); };
        const int freedBefore = fake.repliesFreed;
        if (c.fails) {
            EXPECT_THROW(lib.api().readLocalMachineDword(QStringLiteral("K"), QStringLiteral("V")), BridgeError) << c.reply;
        } else {
            EXPECT_EQ(lib.api().readLocalMachineDword(QStringLiteral("K"), QStringLiteral("V")), c.value) << c.reply;
        }
        // One free per reply, whether or not decoding threw: none would leak the block, and two
        // would free it twice.
        EXPECT_EQ(fake.repliesFreed, freedBefore + 1) << c.reply;
    }
    EXPECT_EQ(fake.calls.last().request.toHex(), (textBytes(QStringLiteral("K")) + textBytes(QStringLiteral("V"))).toHex());
}

TEST_F(BindingTest, AsyncErrorsArriveAsTheirKinds) {
    initialise();
    fake.asyncReply = [](const FakeLibrary::Call&) { return hex("01") + textBytes(QStringLiteral("no nmcli")); };
    try {
        run(lib.api().currentWifiSsid());
        ADD_FAILURE();
    } catch (const NativeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no nmcli"));
    }
    fake.asyncReply = [](const FakeLibrary::Call&) { return hex("000100000080"); };  // invalid UTF-8 text
    EXPECT_THROW(run(lib.api().currentWifiSsid()), WireDecodeError);
    fake.asyncReply = [](const FakeLibrary::Call&) { return hex("0003000000"); };  // permission index 3
    EXPECT_THROW(run(lib.api().checkWifiSsidPermission()), WireDecodeError);
    // Index 2 still decodes, which together with the failure at 3 marks the end of the range.
    fake.asyncReply = [](const FakeLibrary::Call&) { return hex("0002000000"); };
    EXPECT_EQ(run(lib.api().requestWifiSsidPermission()), WifiSsidPermission::permanentlyDenied);
}

TEST_F(BindingTest, StreamBuffersItemsUntilTheSubscriberAndEndsOnAnError) {
    initialise();
    // An empty reply makes the fake post nothing, so the items come solely from the posts below.
    fake.asyncReply = [](const FakeLibrary::Call&) { return QByteArray(); };
    BridgeStream<NetworkState> stream = lib.api().networkChanges();
    ASSERT_EQ(fake.calls.last().operation, ORVANE_OP_NETWORK_CHANGES);
    WireReader sinkReader(fake.calls.last().request);
    // The request carries the channel number as decimal text, and the posts need it as an integer.
    const int64_t sink = sinkReader.readText().toLongLong();
    ASSERT_GT(sink, 0);
    // After the action byte come the two flags, so 000100 is {true, false}. The last post follows
    // the error and must not show up in the items.
    FakeLibrary::postFromThread(sink, hex("000100"));
    FakeLibrary::postFromThread(sink, hex("000001"));
    FakeLibrary::postFromThread(sink, hex("01") + textBytes(QStringLiteral("netlink closed")));
    FakeLibrary::postFromThread(sink, hex("000101"));
    // Lets the posted messages arrive while nobody listens yet, so the stream has to hold them.
    testing::turnLoop();

    QList<NetworkState> items;
    QString error;
    bool done = false;
    stream.listen([&](const NetworkState& s) { items.append(s); },
                  [&](std::exception_ptr e) {
                      try {
                          std::rethrow_exception(e);
                      } catch (const NativeError& n) {
                          error = n.message();
                      }
                  },
                  [&] { done = true; });
    // The loop is not turned between listen and these checks, so the held items, the error and the
    // end must be delivered within listen itself.
    EXPECT_EQ(items, (QList<NetworkState>{{true, false}, {false, true}}));
    EXPECT_EQ(error, QStringLiteral("netlink closed"));
    EXPECT_TRUE(done);
    EXPECT_FALSE(ChannelManager::instance().isOpen(sink));
}

TEST_F(BindingTest, CancelledStreamDropsLaterItems) {
    initialise();
    fake.asyncReply = [](const FakeLibrary::Call&) { return QByteArray(); };
    BridgeStream<NetworkState> stream = lib.api().networkChanges();
    WireReader sinkReader(fake.calls.last().request);
    const int64_t sink = sinkReader.readText().toLongLong();
    int seen = 0;
    auto subscription = stream.listen([&](const NetworkState&) { ++seen; });
    FakeLibrary::postFromThread(sink, hex("000100"));
    // Delivers the first item before the cancel; without this turn it could still be queued and
    // seen would stay 0.
    testing::turnLoop();
    subscription.cancel();
    FakeLibrary::postFromThread(sink, hex("000100"));
    testing::turnLoop();
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(ChannelManager::instance().isOpen(sink));
}

TEST_F(BindingTest, HandlesAddAReferencePerCallAndReleaseOnce) {
    initialise();
    const quint64 address = 0x1234560;
    // A bind is answered with the address and a size hint of 96, other operations with a bare
    // success.
    fake.asyncReply = [&](const FakeLibrary::Call& c) {
        if (c.operation == ORVANE_OP_IPC_SERVER_BIND) {
            WireWriter w(HeapAllocator::shared());
            w.writeBool(false);  // the success action byte
            w.writeU64(address);
            w.writeI32(96);
            return w.bytes();
        }
        return hex("00");
    };
    fake.syncReply = [](const FakeLibrary::Call&) { return hex("00"); };
    std::shared_ptr<IpcServer> server = run(lib.api().ipcServerBind(QStringLiteral("\\\\.\\pipe\\HarbexCore_00")));
    EXPECT_EQ(server->handle().sizeHint(), 96);
    server->send(QList<int>{256, 65});
    // The handle address comes first as eight little-endian bytes, then the length 2. Each number
    // is cut to its low byte, so 256 becomes 00 and 65 becomes 41.
    EXPECT_EQ(fake.calls.last().request.toHex(), (hex("6045230100000000") + hex("020000000041")).toHex());
    run(server->close());
    // Both send and close add one reference for the address they pass. Closing the server does not
    // drop the handle's own reference; release does.
    EXPECT_EQ(fake.retained, (QList<quint64>{address, address}));
    EXPECT_TRUE(fake.released.isEmpty());

    server->release();
    server->release();
    EXPECT_EQ(fake.released, (QList<quint64>{address}));
    const int sent = fake.calls.size();
    EXPECT_THROW(server->send(QByteArray("x")), HandleReleasedError);
    EXPECT_THROW(server->events(), HandleReleasedError);
    // The count is unchanged, so calls on a released handle fail before a request goes out.
    EXPECT_EQ(fake.calls.size(), sent);
    server.reset();
    EXPECT_EQ(fake.released.size(), 1);  // destruction after release drops nothing more
}

TEST(ProxyEnvCommand, NamesTheLoopbackListener) {
    // The https variable also holds an http URL, because the scheme is that of the proxy listener
    // and not of the traffic.
    EXPECT_EQ(proxyEnvCommand(7890), QStringLiteral("export all_proxy=http://127.0.0.1:7890 http_proxy=http://127.0.0.1:7890 "
                                                    "https_proxy=http://127.0.0.1:7890"));
}

}  // namespace
}  // namespace ov
