// The window facade against the fake library: the requests it builds, the geometry it gives
// back, the listener dispatch over a copy and the lifecycle signals; the hot-key operations'
// wire form.

#include "bridge_fixture.h"

#include "app/orvane_api/orvane_lib.h"
#include "app/orvane_api/window/desktop_window.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ov {
namespace {

using testing::FakeLibrary;
using testing::run;
using testing::turnLoop;

// Checks the facade byte by byte. Small helpers build wire values by hand, in host byte order, and
// the tests compare them with recorded requests or feed them back as replies. The fixture
// initialises the bridge over a fake library whose reply function answers by operation and picks
// up the channel of the signal subscription. Tests then run facade tasks on the Qt loop, or post
// signals to that channel and read what the recorders and the lifecycle list collected.
QByteArray f64(double v) {
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

QByteArray u32(quint32 v) {
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The last two values are a size, not a corner: the reply 10, 20, 300, 400 must come back as a
// rectangle ending at (310, 420).
QByteArray bounds(double x, double y, double w, double h) { return f64(x) + f64(y) + f64(w) + f64(h); }

// One display is 73 bytes: full area 100 x 50, work area 100 x 40, scale factor 2, then the
// primary flag as one byte.
QByteArray display(double x, bool primary) {
    return bounds(x, 0, 100, 50) + bounds(x, 0, 100, 40) + f64(2) + QByteArray(1, primary ? '\1' : '\0');
}

// Records the callbacks it gets; may act on the facade from inside one.
struct Recorder : WindowListener {
    // Shared by several recorders, so one list shows the order across listeners. Not owned, and it
    // must be set before the first callback.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // Runs after the entry is logged, so a listener that removes itself here still shows up as
    // reached.
    std::function<void()> onClose;
    void onWindowClose() override {
        log->push_back(name + ":close");
        if (onClose) onClose();
    }
    void onWindowMinimize() override { log->push_back(name + ":minimize"); }
    void onWindowScreensSeen() override { log->push_back(name + ":screensSeen"); }
};

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The leading zero byte of a reply means success and the payload follows it. An operation
        // not named here gets the zero byte alone.
        fake.asyncReply = [this](const FakeLibrary::Call& c) {
            // The list goes out as a count, then the displays back to back with no separators.
            if (c.operation == ORVANE_OP_WINDOW_GET_DISPLAYS) return QByteArray(1, '\0') + u32(quint32(displays.size())) + displays.join();
            if (c.operation == ORVANE_OP_WINDOW_GET_BOUNDS) return QByteArray(1, '\0') + bounds(10, 20, 300, 400);
            if (c.operation == ORVANE_OP_WINDOW_SIGNALS) {  // called under the fake's lock
                // The subscription request carries its channel number as decimal text; it is kept
                // so that signal() can post to it.
                WireReader r(c.request);
                signalSink = r.readText().toLongLong();
            }
            return QByteArray(1, '\0');
        };
        run(lib.initWith([this] { return fake.binding(); }));
    }
    // Keeps overwriting while it scans, so the latest matching call wins. The result is empty if
    // the operation was never sent.
    QByteArray lastRequest(int32_t op) {
        QByteArray request;
        for (const auto& c : fake.calls)
            if (c.operation == op) request = c.request;
        return request;
    }
    // Needs ensureInitialized() to have run, as the channel is 0 until then. Turning the loop here
    // delivers the signal before the call returns.
    void signal(quint32 index) {
        FakeLibrary::post(signalSink, QByteArray(1, '\0') + u32(index));
        turnLoop(10);
    }

    // Members are destroyed in reverse order, so the window goes first, while the library and the
    // fake it calls through still exist.
    FakeLibrary fake;
    OrvaneLib lib;
    QList<QByteArray> displays;
    int64_t signalSink = 0;
    std::vector<EngineLifecycle> lifecycle;
    // The window is built before SetUp initialises the library, so it is given a callable that
    // fetches the API rather than the API itself.
    DesktopWindow window{DesktopWindow::Environment{[this] { return lib.apiShared(); },
                                                    [this](EngineLifecycle s) { lifecycle.push_back(s); }}};
};

TEST_F(DesktopWindowTest, SetBoundsSendsOnlyWhatIsGiven) {
    // Each coordinate is a presence byte, followed by the double only if the byte is 1. "Size
    // only" is therefore 0, 0, 1 + 800, 1 + 600, 20 bytes in all. Literals with zero bytes need an
    // explicit length, or they would end at the first zero.
    const struct {
        const char* name;
        std::optional<QPointF> position;
        std::optional<QSizeF> size;
        QByteArray bytes;
    } cases[] = {
        {"size only", std::nullopt, QSizeF(800, 600), QByteArray("\0\0\1", 3) + f64(800) + "\1" + f64(600)},
        {"position only", QPointF(-5, 7), std::nullopt, "\1" + f64(-5) + "\1" + f64(7) + QByteArray("\0\0", 2)},
        {"both", QPointF(1, 2), QSizeF(3, 4), "\1" + f64(1) + "\1" + f64(2) + "\1" + f64(3) + "\1" + f64(4)},
    };
    for (const auto& c : cases) {
        run(window.setBounds(c.position, c.size));
        EXPECT_EQ(lastRequest(ORVANE_OP_WINDOW_SET_BOUNDS).toHex(), c.bytes.toHex()) << c.name;
    }
}

TEST_F(DesktopWindowTest, RequestsWithConstantsAndEnumerations) {
    run(window.setEffect(WindowEffect::none, std::nullopt, 0x80112233));
    // The colour is sent as present even for no effect, while an absent brightness shrinks to a
    // single zero byte.
    EXPECT_EQ(lastRequest(ORVANE_OP_WINDOW_SET_EFFECT).toHex(), (u32(0) + "\1" + u32(0x80112233) + QByteArray(1, '\0')).toHex());
    run(window.setEffect(WindowEffect::blur, WindowBrightness::dark, 1));
    EXPECT_EQ(lastRequest(ORVANE_OP_WINDOW_SET_EFFECT).toHex(), (u32(2) + "\1" + u32(1) + "\1" + u32(1)).toHex());
    OrvaneLibApiImpl& api = lib.api();
    // Called without an argument, full screen is sent as 0 and prevent close as 1.
    run(api.windowSetFullScreen());
    EXPECT_EQ(lastRequest(ORVANE_OP_WINDOW_SET_FULL_SCREEN), QByteArray(1, '\0'));
    run(api.windowSetPreventClose());
    EXPECT_EQ(lastRequest(ORVANE_OP_WINDOW_SET_PREVENT_CLOSE), QByteArray(1, '\1'));
    run(window.setMinimumSize(QSizeF(380, 400)));
    EXPECT_EQ(lastRequest(ORVANE_OP_WINDOW_SET_MINIMUM_SIZE), f64(380) + f64(400));
    run(api.windowSetTitleBarStyle(TitleBarStyle::hidden));
    EXPECT_EQ(lastRequest(ORVANE_OP_WINDOW_SET_TITLE_BAR_STYLE), u32(1));
}

TEST_F(DesktopWindowTest, BoundsAndDisplaysBecomeRectangles) {
    EXPECT_EQ(run(window.getBounds()), QRectF(QPointF(10, 20), QPointF(310, 420)));
    displays = {display(0, false), display(100, true)};
    const auto all = run(window.getDisplays());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1].bounds, QRectF(QPointF(100, 0), QPointF(200, 50)));
    EXPECT_EQ(all[1].workArea, QRectF(QPointF(100, 0), QPointF(200, 40)));
    EXPECT_EQ(all[1].scaleFactor, 2);

    // The first display sits at 7, not 0, so falling back to it can't be mistaken for an empty
    // rectangle.
    const struct {
        const char* name;
        QList<QByteArray> displays;
        std::optional<double> left;
    } cases[] = {
        {"the one marked primary", {display(0, false), display(100, true)}, 100},
        {"the first when none is primary", {display(7, false), display(100, false)}, 7},
        {"nothing without displays", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        displays = c.displays;
        const auto primary = run(window.getPrimaryDisplay());
        EXPECT_EQ(primary ? std::optional(primary->bounds.left()) : std::nullopt, c.left) << c.name;
    }
}

TEST_F(DesktopWindowTest, DispatchRunsOverACopyOfTheListeners) {
    std::vector<std::string> log;
    Recorder a, b, c, late;
    a.log = b.log = c.log = late.log = &log;
    a.name = "a", b.name = "b", c.name = "c", late.name = "late";
    // a removes itself and c; b still hears this close, c does not; late joins for the next.
    a.onClose = [&] {
        // This runs while dispatch is still going through its copy. Being in the copy is not
        // enough to be called: c is there, but is no longer registered when its turn comes.
        window.removeListener(&a);
        window.removeListener(&c);
        window.addListener(&late);
    };
    window.addListener(&a);
    window.addListener(&b);
    window.addListener(&c);
    window.dispatch(WindowEvent::close);
    EXPECT_EQ(log, (std::vector<std::string>{"a:close", "b:close"}));
    log.clear();
    window.dispatch(WindowEvent::minimize);
    EXPECT_EQ(log, (std::vector<std::string>{"b:minimize", "late:minimize"}));
}

TEST_F(DesktopWindowTest, SignalsReachListenersOrTheEngineLifecycle) {
    std::vector<std::string> log;
    Recorder a;
    a.log = &log;
    a.name = "a";
    window.addListener(&a);
    run(window.ensureInitialized());
    run(window.ensureInitialized());
    // The second ensureInitialized() must reuse the subscription, or each signal would be
    // delivered twice.
    int subscriptions = 0;
    for (const auto& call : fake.calls) subscriptions += call.operation == ORVANE_OP_WINDOW_SIGNALS;
    EXPECT_EQ(subscriptions, 1);
    ASSERT_NE(signalSink, 0);
    // Two of these five reach the listener and three the lifecycle callback; none reaches both.
    for (quint32 index : {12u, 3u, 10u, 11u, 14u}) signal(index);
    EXPECT_EQ(log, (std::vector<std::string>{"a:minimize", "a:screensSeen"}));
    EXPECT_EQ(lifecycle, (std::vector<EngineLifecycle>{EngineLifecycle::resumed, EngineLifecycle::hidden, EngineLifecycle::inactive}));
    EXPECT_EQ(engineLifecycleText(EngineLifecycle::resumed), QStringLiteral("AppLifecycleState.resumed"));
    // An index beyond the last signal ends the stream: later signals are not delivered.
    signal(15);
    signal(0);
    EXPECT_EQ(log.size(), 2u);
}

// A close asked for before anything listens (the window is shown before the managers mount)
// reaches every listener that joins in the same turn, once; with listeners it arrives at once.
TEST_F(DesktopWindowTest, ACloseBeforeAnyListenerIsHeldForTheFirstListeners) {
    std::vector<std::string> log;
    Recorder a, b;
    a.log = b.log = &log;
    a.name = "a", b.name = "b";
    // Two held closes count as one: each listener below logs a single close.
    window.onSignal(WindowSignal::close);
    window.onSignal(WindowSignal::close);
    window.onSignal(WindowSignal::minimize);  // state changes are not kept
    window.addListener(&a);
    window.addListener(&b);
    EXPECT_TRUE(log.empty()) << "delivered from the loop, not inside addListener";
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"a:close", "b:close"}));
    log.clear();
    window.removeListener(&b);
    window.addListener(&b);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty()) << "a held close is delivered once";
    // No loop turn follows, so this close must be dispatched inside onSignal itself.
    window.onSignal(WindowSignal::close);
    EXPECT_EQ(log, (std::vector<std::string>{"a:close", "b:close"}));
}

TEST_F(DesktopWindowTest, LibraryErrorsReachTheCaller) {
    // Replaces the fixture's replies once initialisation is over. Status 1 marks an error,
    // followed by its text as a length (9) and the bytes.
    fake.asyncReply = [](const FakeLibrary::Call&) { return QByteArray(1, '\1') + u32(9) + "no window"; };
    try {
        run(window.show());
        ADD_FAILURE() << "show succeeded";
    } catch (const NativeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no window"));
    }
}

TEST(HotKeyWireTest, SpecsAndFailures) {
    FakeLibrary fake;
    // One failure: the id 4 of the refused key, then its reason as a length and text.
    fake.syncReply = [](const FakeLibrary::Call&) {
        return QByteArray(1, '\0') + u32(1) + u32(4) + u32(5) + "taken";
    };
    OrvaneLib lib;
    run(lib.initWith([&] { return fake.binding(); }));
    const QList<HotKeyFailure> failures =
        lib.api().setHotKeys({HotKeySpec{4, 0x70004, {HotKeyModifier::control, HotKeyModifier::shift}}, HotKeySpec{1, 0x7003A, {}}});
    EXPECT_EQ(failures, (QList<HotKeyFailure>{{4, QStringLiteral("taken")}}));
    QByteArray request;
    for (const auto& c : fake.calls)
        if (c.operation == ORVANE_OP_SET_HOT_KEYS) request = c.request;
    // A count of 2, then per key the id, the key code, the number of modifiers and the modifiers.
    // The second key has none, so its record ends with a zero count.
    EXPECT_EQ(request.toHex(),
              (u32(2) + u32(4) + u32(0x70004) + u32(2) + u32(2) + u32(5) + u32(1) + u32(0x7003A) + u32(0)).toHex());
    (void)lib.api().setHotKeys({});  // an empty list is a valid request: it unregisters all
    EXPECT_EQ(fake.calls.last().request, u32(0));
}

}  // namespace
}  // namespace ov
