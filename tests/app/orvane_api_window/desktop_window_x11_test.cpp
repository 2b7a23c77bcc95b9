// The window facade as the app uses it: the real liborvane_api.so opened beside this
// executable, acting on a real top-level window of a private X server.

#include "app/common/task_runner.h"
#include "app/orvane_api/api/window.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/orvane_api/window/desktop_window.h"
#include "platform/native_gui/x_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <string>
#include <vector>

namespace ov {
namespace {

template<typename T>
T run(QCoro::Task<T> task) {
    testing::Outcome<T> outcome;
    testing::watch(std::move(task), &outcome);
    // Turning the event loop lets the task make progress. The limit makes a reply that does not
    // come fail the test instead of hanging it.
    if (!testing::turnLoopUntilDone(outcome, 60000)) throw std::runtime_error("the task did not end in time");
    // Has to come before the value is read: a failed task has left an exception and no value.
    testing::rethrowIfFailed(outcome);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// Turns the loop until `done` holds or 10 s have passed.
template<typename F>
bool eventually(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition that comes true at the very end still counts.
    // `done` runs at least twice and must give the same answer when repeated.
    return done();
}

struct Log : WindowListener {
    std::vector<std::string> events;
    void onWindowMaximize() override { events.push_back("maximize"); }
    void onWindowUnmaximize() override { events.push_back("unmaximize"); }
    void onWindowGeometryChanged() override { events.push_back("geometryChanged"); }
    void onWindowClose() override { events.push_back("close"); }
};

class DesktopWindowX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without an X server nothing is initialised here, and SetUp skips each test before it
        // touches the window.
        if (!ovplat::testing::XServer::current || ovplat::testing::XServer::current->display().empty()) return;
        if (!OrvaneLib::instance().isInitialized()) run(OrvaneLib::instance().init());
        // The sink and the listener are in place before the window is initialised, so signals
        // raised during that step are recorded too.
        DesktopWindow::instance().setLifecycleSink([](EngineLifecycle s) { lifecycle.push_back(s); });
        DesktopWindow::instance().addListener(&log);
        run(DesktopWindow::instance().ensureInitialized());
    }
    void SetUp() override {
        if (!ovplat::testing::XServer::current || ovplat::testing::XServer::current->display().empty())
            GTEST_SKIP() << "no X server for this test: " << ovplat::testing::XServer::current->why();
    }
    DesktopWindow& window() { return DesktopWindow::instance(); }
    // Static, because the window is one per process and keeps the address of `log`, while
    // googletest builds a new fixture object for each test. Tests clear these records themselves
    // before relying on them.
    static inline Log log;
    static inline std::vector<EngineLifecycle> lifecycle;
};

TEST_F(DesktopWindowX11Test, GeometryIsSetAndReadBackThroughTheFacade) {
    run(window().show());
    run(window().setBounds(QPointF(40, 30), QSizeF(800, 600)));
    QRectF bounds;
    // The window system may apply a new geometry after the call has returned, so the bounds are
    // polled. The lambda stores each reading, and the failure message shows the last one.
    EXPECT_TRUE(eventually([&] { return (bounds = run(window().getBounds())) == QRectF(40, 30, 800, 600); }))
        << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x" << bounds.height();
    // Without a position only the size changes: the window is expected to stay at (40, 30).
    run(window().setBounds(std::nullopt, QSizeF(640, 480)));
    EXPECT_TRUE(eventually([&] { return (bounds = run(window().getBounds())) == QRectF(40, 30, 640, 480); }));
    EXPECT_TRUE(eventually([&] {
        return std::find(log.events.begin(), log.events.end(), "geometryChanged") != log.events.end();
    }));
    const auto primary = run(window().getPrimaryDisplay());
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->bounds, QRectF(0, 0, 1280, 1024));
    EXPECT_TRUE(primary->isPrimary);
}

TEST_F(DesktopWindowX11Test, ShowAndHideReachTheEngineLifecycleInOrder) {
    // Starting from a hidden window makes the following show a real change, whatever state an
    // earlier test left.
    run(window().hide());
    lifecycle.clear();
    run(window().show());
    EXPECT_TRUE(run(windowIsVisible()));
    ASSERT_TRUE(eventually([] { return !lifecycle.empty(); }));
    EXPECT_NE(lifecycle.front(), EngineLifecycle::hidden);
    run(window().hide());
    EXPECT_FALSE(run(windowIsVisible()));
    // Calling back() is allowed because the wait above made sure the list is not empty.
    ASSERT_TRUE(eventually([] { return lifecycle.back() == EngineLifecycle::hidden; }));
    // Every entry but the last is checked. Writing i + 1 < size() avoids size() - 1, which would
    // wrap round on an empty list.
    for (size_t i = 0; i + 1 < lifecycle.size(); ++i) EXPECT_NE(lifecycle[i], EngineLifecycle::hidden) << i;
}

TEST_F(DesktopWindowX11Test, StateSignalsReachTheListenersAndCloseIsTheAppsToDecide) {
    run(window().show());
    // Cleared after the show, so that only what the calls below cause is compared.
    log.events.clear();
    run(windowMaximize());
    EXPECT_TRUE(run(windowIsMaximized()));
    run(windowUnmaximize());
    // Must precede the close request: with it set, closing only produces the `close` event, and
    // the window is still visible afterwards.
    run(windowSetPreventClose());
    run(windowClose());
    const std::vector<std::string> expected{"maximize", "unmaximize", "close"};
    std::vector<std::string> states;
    EXPECT_TRUE(eventually([&] {
        // Rebuilt on each poll from the full log. Geometry events are left out because maximising
        // can raise them at any point, while the order of the state events is fixed.
        states.clear();
        for (const auto& e : log.events)
            if (e != "geometryChanged") states.push_back(e);
        return states == expected;
    }));
    EXPECT_EQ(states, expected);
    EXPECT_TRUE(run(windowIsVisible()));
    try {
        run(windowSetEffect(WindowEffect::mica, 0x80000000, WindowBrightness::dark));
        ADD_FAILURE() << "mica was applied";
    } catch (const NativeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("the mica effect is not available on this desktop"));
    }
    EXPECT_FALSE(run(windowIsEffectSupported(WindowEffect::blur)));
}

// Presses keys (by keysym) as the keyboard would, through the server's test extension.
void press(std::initializer_list<uint32_t> keysyms) {
    // A connection of its own, so the keys arrive from outside the client that registered the hot
    // keys.
    xcb_connection_t* c = xcb_connect(ovplat::testing::XServer::current->display().c_str(), nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    auto code = [&](uint32_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
        // A keysym without a key on this keyboard gives 0. The list is allocated by the library
        // for the caller, hence the free.
        const xcb_keycode_t k = codes ? codes[0] : 0;
        std::free(codes);
        return k;
    };
    // Pressed in the order given, so modifiers listed first are already down when the letter
    // arrives; the releases run backwards and lift the letter first.
    for (uint32_t k : keysyms) xcb_test_fake_input(c, XCB_KEY_PRESS, code(k), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code(*it), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // The reply itself is thrown away. Waiting for it flushes the requests and makes sure the
    // server has handled the key events before the connection closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
}

TEST_F(DesktopWindowX11Test, GlobalHotKeysArriveOnTheEventStream) {
    std::vector<quint32> fired;
    // Listening starts before any key is registered, so the first press cannot be missed.
    auto subscription = hotKeyEvents().listen([&](quint32 action) { fired.push_back(action); });
    const QList<HotKeyFailure> failures =
        setHotKeys({HotKeySpec{2, 0x7000F /* L */, {HotKeyModifier::control, HotKeyModifier::shift}}});
    EXPECT_TRUE(failures.isEmpty()) << failures.value(0).message.toStdString();
    press({0xffe3 /* Control_L */, 0xffe1 /* Shift_L */, 'l'});
    // Waiting here keeps the replacement below from overtaking the first press. The value received
    // is the action number 2 from the spec.
    EXPECT_TRUE(eventually([&] { return fired == std::vector<quint32>{2}; }));
    // Replaced: L no longer fires; M, pressed after it, shows that L's press was seen and dropped.
    EXPECT_TRUE(setHotKeys({HotKeySpec{3, 0x70010 /* M */, {HotKeyModifier::control, HotKeyModifier::shift}}}).isEmpty());
    press({0xffe3, 0xffe1, 'l'});
    press({0xffe3, 0xffe1, 'm'});
    EXPECT_TRUE(eventually([&] { return fired.size() >= 2; }));
    // Had the old L still fired, a second 2 would stand before the 3.
    EXPECT_EQ(fired, (std::vector<quint32>{2, 3}));
    // Each call replaces the whole set, so an empty list leaves no hot key registered after the
    // test.
    EXPECT_TRUE(setHotKeys({}).isEmpty());
    subscription.cancel();
}

}  // namespace
}  // namespace ov
