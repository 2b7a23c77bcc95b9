// The window, tray and hot-key operations of the library against a real X server: a real
// top-level window moved, resized, shown and hidden through the operation table, the tray's
// unavailable path where no tray host runs, and key grabs competing with a second X client.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <mutex>
#include <thread>

#include "platform/native/gui/gui_operations.h"
#include "platform/native/gui/hot_keys.h"
#include "platform/native/gui/script_eval.h"
#include "platform/native/gui/tray_control.h"
#include "platform/native/gui/window_control.h"
#include "platform/native/operations.h"
#include "platform/native/orvane_api.h"
#include "platform/native/runtime.h"
#include "platform/native/wire.h"
#include "x_server.h"

namespace ovplat::native {
namespace {

using namespace std::chrono_literals;

// What the library posted, per channel.
struct Posted {
  // Guards messages, so that post() may run on another thread than the test reading them.
  std::mutex mutex;
  std::map<int64_t, std::deque<std::vector<uint8_t>>> messages;
  // The poster is installed as a plain function pointer without a context argument, so its state
  // must be reachable from a static function.
  static Posted& instance() {
    static Posted p;
    return p;
  }
  static int32_t post(int64_t channel, const uint8_t* data, int32_t length) {
    auto& p = instance();
    std::lock_guard lock(p.mutex);
    // The bytes are copied, so the queue does not depend on how long the caller keeps its buffer.
    p.messages[channel].emplace_back(data, data + length);
    return 1;
  }
  // The next message of a channel, turning the Qt loop meanwhile; empty after 10 s.
  static std::vector<uint8_t> next(int64_t channel) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      // Events run before the lock is taken. A handler that posts from this thread would otherwise
      // lock the same non-recursive mutex twice.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      auto& p = instance();
      std::lock_guard lock(p.mutex);
      auto& queue = p.messages[channel];
      if (!queue.empty()) {
        auto m = std::move(queue.front());
        queue.pop_front();
        return m;
      }
    }
    return {};
  }
  // Takes what has arrived after twenty short turns of the loop. An empty result therefore means
  // that nothing came in that time, not that nothing will come later.
  static std::vector<std::vector<uint8_t>> drain(int64_t channel) {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto& p = instance();
    std::lock_guard lock(p.mutex);
    auto& queue = p.messages[channel];
    std::vector<std::vector<uint8_t>> all(queue.begin(), queue.end());
    queue.clear();
    return all;
  }
};

// The first byte of a reply is its status: 0 for success, 1 for an error followed by its text, 3
// for a panic. Replies other than errors give an empty string, so comparing with an expected
// message fails for them.
std::string errorText(const std::vector<uint8_t>& reply) {
  if (reply.empty() || reply[0] != 1) return {};
  WireIn in(reply.data() + 1, reply.size() - 1);
  return in.text();
}

class GuiTest : public ::testing::Test {
protected:
  // Runs once for each fixture class. The poster goes in before a test can dispatch anything,
  // since replies of asynchronous operations arrive through it.
  static void SetUpTestSuite() {
    Poster::install(&Posted::post);
    gui::installQtGuiOperations();
  }
  // Skipping returns from this function only; a derived SetUp has to test IsSkipped() before it
  // uses the window or the server.
  void SetUp() override {
    if (!testing::XServer::current || testing::XServer::current->display().empty())
      GTEST_SKIP() << "no X server for this test: " << (testing::XServer::current ? testing::XServer::current->why() : "");
  }
  // Runs an asynchronous operation; its one reply.
  std::vector<uint8_t> call(int32_t id, WireOut args = {}) {
    // A new channel for each call keeps a late reply from being taken for the answer to the next
    // one. Numbers begin at 1001, clear of the fixed signal channels such as 77, 89 and 501.
    const int64_t channel = ++_nextChannel;
    dispatchAsync(id, channel, std::move(args.data()));
    // Waiting here also turns the Qt loop, so an operation that needs this thread can finish.
    return Posted::next(channel);
  }
  std::vector<uint8_t> callSync(int32_t id, WireOut args = {}) {
    return dispatchSync(id, args.data().data(), args.data().size());
  }
  static inline int64_t _nextChannel = 1000;
};

// ---------------------------------------------------------------------------------------------
// Window

class WindowOperationsTest : public GuiTest {
protected:
  static constexpr int64_t kSignals = 77;
  static void SetUpTestSuite() {
    GuiTest::SetUpTestSuite();
    // The suite set-up leaves the window null without a server; SetUp then skips each test before
    // it is touched.
    if (!testing::XServer::current || testing::XServer::current->display().empty()) return;
    window = new QWindow;
    // The library knows its host window by this name, so it is set before the first SetUp sends
    // the initializing operation.
    window->setObjectName(QLatin1String(gui::kHostWindowName));
    window->setGeometry(10, 10, 320, 240);
  }
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    // The window and the subscription last for the whole suite, so this happens once. The sink is
    // subscribed before the window is initialized, and its channel travels as decimal text.
    if (!subscribed) {
      WireOut sink;
      sink.text(std::to_string(kSignals));
      ASSERT_EQ(call(ORVANE_OP_WINDOW_SIGNALS, std::move(sink)), successReply());
      ASSERT_EQ(call(ORVANE_OP_WINDOW_ENSURE_INITIALIZED), successReply());
      subscribed = true;
    }
    // Throws away signals left over from the previous test, so that the expectations on exact
    // lists start from nothing.
    Posted::drain(kSignals);
  }
  // The signals since the last look, as wire indices.
  std::vector<uint32_t> signalsSoFar() {
    std::vector<uint32_t> out;
    for (const auto& m : Posted::drain(kSignals)) {
      EXPECT_EQ(m.size(), 5u);
      EXPECT_EQ(m[0], 0);
      uint32_t v;
      // A signal is a status byte and a four-byte index. The index starts at offset 1, which is
      // unaligned for a uint32_t, hence the copy.
      std::memcpy(&v, m.data() + 1, 4);
      out.push_back(v);
    }
    return out;
  }
  // Waits for one signal of a kind (the server answers in its own time).
  bool awaitSignal(uint32_t kind) {
    for (;;) {
      const auto m = Posted::next(kSignals);
      // An empty message means that next() gave up after 10 s. That limit starts again with each
      // message, and signals of other kinds passed over here are gone for later checks.
      if (m.size() != 5) return false;
      uint32_t v;
      std::memcpy(&v, m.data() + 1, 4);
      if (v == kind) return true;
    }
  }
  bool query(int32_t id) {
    const auto reply = call(id);
    // A yes-or-no reply is the status byte and one value byte; another size is recorded as a
    // failure and read as false.
    EXPECT_EQ(reply.size(), 2u);
    return reply.size() == 2 && reply[1] != 0;
  }
  // One window for all tests of the suite: visibility, geometry and flags set by one test are what
  // the next one starts with.
  static inline QWindow* window = nullptr;
  static inline bool subscribed = false;
};

// Wire indices of the window signals, which must agree with the numbers the library posts.
constexpr uint32_t kClose = 0, kMaximize = 1, kUnmaximize = 2, kGeometry = 5, kActivate = 9, kHidden = 10, kInactive = 11,
                   kResumed = 12;

// Keeps order and repeats, so a test can demand an exact sequence while ignoring kinds, such as
// geometry, that may arrive at moments it does not control.
std::vector<uint32_t> only(const std::vector<uint32_t>& all, std::initializer_list<uint32_t> kinds) {
  std::vector<uint32_t> out;
  for (uint32_t s : all)
    if (std::find(kinds.begin(), kinds.end(), s) != kinds.end()) out.push_back(s);
  return out;
}

TEST_F(WindowOperationsTest, ShowAndHideInOrderWithTheirSignals) {
  // Holds because no earlier test has shown the shared window.
  EXPECT_FALSE(query(ORVANE_OP_WINDOW_IS_VISIBLE));
  ASSERT_EQ(call(ORVANE_OP_WINDOW_SHOW), successReply());
  EXPECT_TRUE(query(ORVANE_OP_WINDOW_IS_VISIBLE));
  EXPECT_TRUE(window->isVisible());
  // The number of signals is left open, since the focus may arrive later than this look; just the
  // two ends are checked.
  const auto shown = only(signalsSoFar(), {kHidden, kInactive, kResumed});
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.front(), kHidden);  // shown: inactive, then resumed once it has the focus
  EXPECT_NE(shown.back(), kHidden);

  ASSERT_EQ(call(ORVANE_OP_WINDOW_HIDE), successReply());
  EXPECT_FALSE(query(ORVANE_OP_WINDOW_IS_VISIBLE));
  // Hiding must give exactly one signal: losing the focus on the way out is not reported as
  // inactive as well.
  EXPECT_EQ(only(signalsSoFar(), {kHidden, kInactive, kResumed}), std::vector<uint32_t>{kHidden});

  ASSERT_EQ(call(ORVANE_OP_WINDOW_SHOW), successReply());
  EXPECT_NE(only(signalsSoFar(), {kHidden, kInactive, kResumed}).front(), kHidden);
}

TEST_F(WindowOperationsTest, BoundsAreSetAndReadBack) {
  ASSERT_EQ(call(ORVANE_OP_WINDOW_SHOW), successReply());
  struct Case {
    const char* name;
    // An absent value leaves that part of the bounds alone. The cases build on each other: the
    // second keeps 50, 60 from the first, and the third keeps 500 by 400 from the second, so their
    // order matters.
    std::optional<double> x, y, width, height;
    double expect[4];
  } cases[] = {
      {"all four", 50, 60, 640, 480, {50, 60, 640, 480}},
      {"size only keeps the position", std::nullopt, std::nullopt, 500, 400, {50, 60, 500, 400}},
      {"position only keeps the size", 120, 80, std::nullopt, std::nullopt, {120, 80, 500, 400}},
  };
  for (const auto& c : cases) {
    WireOut args;
    // Each field is a presence flag, followed by eight bytes only if it is present: 36 bytes for
    // all four, 20 for a size alone.
    for (const auto& v : {c.x, c.y, c.width, c.height}) {
      args.boolean(v.has_value());
      if (v) args.raw(&*v, 8);
    }
    ASSERT_EQ(call(ORVANE_OP_WINDOW_SET_BOUNDS, std::move(args)), successReply()) << c.name;
    // The reply to setting the bounds may come before the server has applied them, so they are
    // polled until they match or five seconds have passed.
    const auto until = std::chrono::steady_clock::now() + 5s;
    double got[4] = {};
    while (std::chrono::steady_clock::now() < until) {
      const auto reply = call(ORVANE_OP_WINDOW_GET_BOUNDS);
      // The status byte and four doubles.
      ASSERT_EQ(reply.size(), 33u);
      std::memcpy(got, reply.data() + 1, 32);
      if (std::equal(got, got + 4, c.expect)) break;
    }
    // Checked after the loop, so a timeout names the field that stayed different.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expect[i]) << c.name << " field " << i;
    EXPECT_TRUE(awaitSignal(kGeometry)) << c.name;
  }
  WireOut bad;
  // Position absent, width present as 0, height absent: one bad field is enough for the whole
  // request to be refused.
  bad.boolean(false).boolean(false).boolean(true);
  const double zero = 0;
  bad.raw(&zero, 8).boolean(false);
  EXPECT_EQ(errorText(call(ORVANE_OP_WINDOW_SET_BOUNDS, std::move(bad))), "the window size must be positive");
  WireOut infinite;
  const double inf = std::numeric_limits<double>::infinity();
  infinite.boolean(true).raw(&inf, 8).boolean(false).boolean(false).boolean(false);
  EXPECT_EQ(errorText(call(ORVANE_OP_WINDOW_SET_BOUNDS, std::move(infinite))), "the window bounds must be finite numbers of pixels");
}

TEST_F(WindowOperationsTest, StatesAlwaysOnTopAndPreventedClose) {
  ASSERT_EQ(call(ORVANE_OP_WINDOW_SHOW), successReply());
  ASSERT_EQ(call(ORVANE_OP_WINDOW_MAXIMIZE), successReply());
  EXPECT_TRUE(query(ORVANE_OP_WINDOW_IS_MAXIMIZED));
  ASSERT_EQ(call(ORVANE_OP_WINDOW_UNMAXIMIZE), successReply());
  EXPECT_FALSE(query(ORVANE_OP_WINDOW_IS_MAXIMIZED));
  // Each change is signalled once and in order, although the state was queried in between.
  EXPECT_EQ(only(signalsSoFar(), {kMaximize, kUnmaximize}), (std::vector<uint32_t>{kMaximize, kUnmaximize}));

  WireOut onTop;
  onTop.boolean(true);
  ASSERT_EQ(call(ORVANE_OP_WINDOW_SET_ALWAYS_ON_TOP, std::move(onTop)), successReply());
  EXPECT_TRUE(query(ORVANE_OP_WINDOW_IS_ALWAYS_ON_TOP));

  WireOut prevent;
  prevent.boolean(true);
  ASSERT_EQ(call(ORVANE_OP_WINDOW_SET_PREVENT_CLOSE, std::move(prevent)), successReply());
  ASSERT_EQ(call(ORVANE_OP_WINDOW_CLOSE), successReply());
  EXPECT_EQ(only(signalsSoFar(), {kClose}), std::vector<uint32_t>{kClose});
  EXPECT_TRUE(query(ORVANE_OP_WINDOW_IS_VISIBLE));  // the app decides what a close does
}

TEST_F(WindowOperationsTest, DisplaysAndEffects) {
  const auto reply = call(ORVANE_OP_WINDOW_GET_DISPLAYS);
  // The status, a four-byte count and one entry of 73 bytes: two rectangles of four doubles, one
  // more double and a flag, 9 * 8 + 1.
  ASSERT_GE(reply.size(), 1u + 4 + 73);
  WireIn in(reply.data() + 1, reply.size() - 1);
  ASSERT_EQ(in.count(73), 1u);
  // Braces guarantee evaluation from left to right, which the order of reads from the stream
  // depends on; function arguments would not.
  const double bounds[4] = {in.f64(), in.f64(), in.f64(), in.f64()};
  EXPECT_EQ(bounds[2], 1280);
  EXPECT_EQ(bounds[3], 1024);
  for (int i = 0; i < 4; ++i) (void)in.f64();  // work area
  EXPECT_EQ(in.f64(), 1.0);
  EXPECT_TRUE(in.boolean());

  // The answer to the query and the outcome of setting the effect have to agree, so both are
  // checked for each one.
  const struct {
    uint32_t effect;
    bool supported;
  } effects[] = {{0, true}, {1, false}, {2, false}};
  for (const auto& e : effects) {
    WireOut args;
    args.u32(e.effect);
    const auto supported = call(ORVANE_OP_WINDOW_IS_EFFECT_SUPPORTED, std::move(args));
    ASSERT_EQ(supported.size(), 2u);
    EXPECT_EQ(supported[1] != 0, e.supported) << e.effect;
    WireOut set;
    set.u32(e.effect).boolean(true).u32(0x80ffffff).boolean(false);
    const auto result = call(ORVANE_OP_WINDOW_SET_EFFECT, std::move(set));
    if (e.supported)
      EXPECT_EQ(result, successReply());
    else
      EXPECT_NE(errorText(result).find("not available"), std::string::npos);
  }
  // Facilities the window manager owns here answer success: the window set-up goes on.
  for (int32_t id : {ORVANE_OP_WINDOW_SET_ROUNDED_CORNERS, ORVANE_OP_WINDOW_SET_SKIP_TASKBAR}) {
    WireOut args;
    args.boolean(true);
    EXPECT_EQ(call(id, std::move(args)), successReply()) << id;
  }
}

// The focus passing between the window and a window inside it (the runner hands its focus to
// the view) leaves the window active: no new activation. The window manager answers activate
// by focusing the window, which hands the focus on again; were each pass an activation, the
// two would pass it back and forth for ever.
TEST_F(WindowOperationsTest, FocusPassingToAWindowInsideIsNoNewActivation) {
  // Turns the loop until the condition holds or 10 s have passed. The condition is evaluated once
  // more at the end, so its final state decides.
  auto until = [](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  };
  ASSERT_EQ(call(ORVANE_OP_WINDOW_SHOW), successReply());
  ASSERT_EQ(call(ORVANE_OP_WINDOW_FOCUS), successReply());
  ASSERT_TRUE(until([] { return window->isActive(); }));
  {
    // The block ends this window's life before the hide and show below, which concern the outer
    // window alone.
    QWindow inside(window);
    inside.setGeometry(0, 0, 100, 100);
    inside.show();
    // Called for its side effect: it empties the queue, so that the list below covers just the
    // passes.
    signalsSoFar();
    // Three passes move the focus in and back out, six changes in all, and none may count as an
    // activation. Each change is awaited, or the next request could overtake it.
    for (int pass = 0; pass < 3; ++pass) {
      inside.requestActivate();
      ASSERT_TRUE(until([&] { return QGuiApplication::focusWindow() == &inside; })) << pass;
      ASSERT_EQ(call(ORVANE_OP_WINDOW_FOCUS), successReply());
      ASSERT_TRUE(until([] { return QGuiApplication::focusWindow() == window; })) << pass;
    }
    EXPECT_EQ(only(signalsSoFar(), {kActivate}), std::vector<uint32_t>{});
  }
  // Hidden and shown again, the window is activated anew.
  ASSERT_EQ(call(ORVANE_OP_WINDOW_HIDE), successReply());
  // The loss of activity has to arrive before the window is shown again, or the new activation
  // could not be told from the old one.
  ASSERT_TRUE(until([] { return !window->isActive(); }));
  ASSERT_EQ(call(ORVANE_OP_WINDOW_SHOW), successReply());
  ASSERT_EQ(call(ORVANE_OP_WINDOW_FOCUS), successReply());
  EXPECT_TRUE(awaitSignal(kActivate));
}

TEST_F(WindowOperationsTest, CursorPositionFollowsThePointer) {
  xcb_connection_t* c = xcb_connect(testing::XServer::current->display().c_str(), nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // With the root as destination and no source window, 300, 200 are absolute screen coordinates.
  xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, 300, 200);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the warp is done
  xcb_disconnect(c);
  const auto reply = call(ORVANE_OP_WINDOW_GET_CURSOR_POSITION);
  // The status byte and two doubles.
  ASSERT_EQ(reply.size(), 17u);
  double point[2];
  std::memcpy(point, reply.data() + 1, 16);
  EXPECT_EQ(point[0], 300);
  EXPECT_EQ(point[1], 200);
}

// ---------------------------------------------------------------------------------------------
// Tray

TEST_F(GuiTest, TrayReportsTheStatusAreaUnavailableWithoutAHost) {
  WireOut sink;
  sink.text("88");
  EXPECT_EQ(call(ORVANE_OP_TRAY_SIGNALS, std::move(sink)), successReply());
  WireOut content;
  // The icon path names no file either, yet the error expected below is about the host: the
  // missing status area is what gets reported.
  content.text("OstrelVeltra").text("/nonexistent/status_1.ico").count(0).boolean(false).u32(16).u32(0);
  content.text("Ostrel Veltra").text("").count(2);
  content.u32(1024).u32(0).text("Show").boolean(true).text("Ctrl+S").boolean(true).boolean(false).count(0);
  content.u32(1025).u32(2).text("").boolean(false).boolean(true).boolean(false).count(0);
  const auto reply = callSync(ORVANE_OP_SHOW_TRAY, std::move(content));
  EXPECT_EQ(errorText(reply), "the status area is not available: no tray host is running on this desktop");
  EXPECT_EQ(callSync(ORVANE_OP_HIDE_TRAY), successReply());
  // Success with a false value: having no menu to open is an answer, not an error.
  EXPECT_EQ(callSync(ORVANE_OP_OPEN_TRAY_MENU), (std::vector<uint8_t>{0, 0}));

  WireOut truncated;
  // Announces a list of five entries and then ends, so reading the first of them runs out of
  // bytes.
  truncated.text("OstrelVeltra").text("x").count(5);
  const auto bad = callSync(ORVANE_OP_SHOW_TRAY, std::move(truncated));
  ASSERT_FALSE(bad.empty());
  EXPECT_EQ(bad[0], 3);  // a malformed request is a panic, never a read past its end
}

// A minimal status-area host: the owner of the X11 system-tray selection of screen 0.
class TrayHost {
public:
  TrayHost() {
    c = xcb_connect(testing::XServer::current->display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    // A selection needs a window as its owner, but not a visible one; this one is input-only and
    // never mapped.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    // The 0 asks the server to create the atom if nobody has used the name yet. The length leaves
    // out the terminating zero.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    selection = atom->atom;
    std::free(atom);
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip: owned from here
  }
  ~TrayHost() {
    // Gives the selection up, so that later tests find no tray host again.
    xcb_set_selection_owner(c, XCB_NONE, selection, XCB_CURRENT_TIME);
    xcb_disconnect(c);
  }
  xcb_connection_t* c;
  xcb_window_t window;
  xcb_atom_t selection;
};

TEST_F(GuiTest, TrayWithAHostShowsTheMenuAndReportsTheChosenItem) {
  // Declared first, so the selection is owned before the tray is shown and given up only after the
  // other locals are gone.
  TrayHost host;
  QTemporaryDir dir;
  const QString icon = dir.filePath(QStringLiteral("status_1.png"));
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(icon));
  WireOut sink;
  sink.text("89");
  EXPECT_EQ(call(ORVANE_OP_TRAY_SIGNALS, std::move(sink)), successReply());
  WireOut content;
  content.text("OstrelVeltra").text(icon.toStdString()).count(0).boolean(false).u32(16).u32(0);
  content.text("Ostrel Veltra").text("").count(3);
  // The second number of an item is its kind: 0, 2 and 1 become the plain entry, the separator and
  // the checkable entry checked below. The flag after the label says whether a shortcut text
  // follows.
  content.u32(1024).u32(0).text("Show").boolean(true).text("Ctrl+S").boolean(true).boolean(false).count(0);
  content.u32(1025).u32(2).text("").boolean(false).boolean(true).boolean(false).count(0);
  content.u32(1026).u32(1).text("TUN").boolean(false).boolean(true).boolean(true).count(0);
  ASSERT_EQ(callSync(ORVANE_OP_SHOW_TRAY, std::move(content)), successReply());
  EXPECT_TRUE(gui::TrayControl::instance().isShown());
  EXPECT_EQ(callSync(ORVANE_OP_OPEN_TRAY_MENU), (std::vector<uint8_t>{0, 1}));

  QMenu* menu = nullptr;
  // The menu belongs to the library and is not handed out, so it is found as the visible menu
  // among the application's widgets.
  for (QWidget* w : QApplication::allWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
  ASSERT_NE(menu, nullptr);
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  // Qt shows the part after the tab in the shortcut column, so the shortcut arrives as text of the
  // label.
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Show\tCtrl+S"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_TRUE(actions[2]->isCheckable());
  EXPECT_TRUE(actions[2]->isChecked());
  // Emits the same signal a click would, without needing a pointer.
  actions[2]->trigger();
  WireOut selected;
  // The message carries the number 2 and then the id of the chosen item, 1026, as given in the
  // request.
  selected.u32(2).u32(1026);
  EXPECT_EQ(Posted::next(89), successReply(std::move(selected)));
  menu->hide();

  EXPECT_EQ(callSync(ORVANE_OP_HIDE_TRAY), successReply());
  EXPECT_FALSE(gui::TrayControl::instance().isShown());
  WireOut missing;
  // The host is still there, so this time the unreadable icon is the reason; the refused request
  // must leave no tray behind.
  missing.text("OstrelVeltra").text("/nonexistent/status_2.ico").count(0).boolean(false).u32(16).u32(0);
  missing.text("Ostrel Veltra").text("").count(0);
  EXPECT_EQ(errorText(callSync(ORVANE_OP_SHOW_TRAY, std::move(missing))), "the tray icon \"/nonexistent/status_2.ico\" cannot be read");
  EXPECT_FALSE(gui::TrayControl::instance().isShown());
  EXPECT_EQ(callSync(ORVANE_OP_OPEN_TRAY_MENU), (std::vector<uint8_t>{0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Hot keys

// A second X client, as another program holding keys would be.
class OtherClient {
public:
  OtherClient() {
    c = xcb_connect(testing::XServer::current->display().c_str(), nullptr);
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    symbols = xcb_key_symbols_alloc(c);
  }
  ~OtherClient() {
    // The symbol table was made from the connection, so it is freed while that is still open.
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
  }
  // The first key that produces the symbol, or 0 if the layout has none. The list is allocated for
  // the caller, and freeing a null one is harmless.
  xcb_keycode_t code(uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t k = codes ? codes[0] : 0;
    std::free(codes);
    return k;
  }
  bool grab(uint32_t keysym, uint16_t modifiers) {
    // The checked request waits for the server's verdict. It refuses a key and modifier pair that
    // another client has grabbed, so a null error means that the grab is now ours.
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, modifiers, code(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(e);
    return !e;
  }
  // Keys go down in the given order and up in reverse, like a chord: Control, Alt, J down, then J,
  // Alt, Control up. The flush is needed because these requests are only buffered and no reply is
  // awaited.
  void press(std::initializer_list<uint32_t> keysyms) {
    for (uint32_t k : keysyms) xcb_test_fake_input(c, XCB_KEY_PRESS, code(k), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
      xcb_test_fake_input(c, XCB_KEY_RELEASE, code(*it), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
  }
  xcb_connection_t* c;
  xcb_window_t root;
  xcb_key_symbols_t* symbols;
};

// Keys reach the service as USB HID usages, with the keyboard page 7 in the upper half and the key
// in the lower: 0x7000D is key 0x0D, J.
constexpr uint32_t kUsageSpace = 0x7002C;
constexpr uint32_t kUsageJ = 0x7000D, kUsageK = 0x7000E, kUsageF5 = 0x7003E;
// Modifiers are sent as list entries with these indices, not as bits of a mask.
constexpr uint32_t kAlt = 0, kFn = 3, kControl = 2, kShift = 5;
// X11 keysyms for the same keys, used by the second client; the two numberings must not be mixed.
constexpr uint32_t kSymJ = 'j', kSymK = 'k', kSymControl = 0xffe3, kSymAlt = 0xffe9;

class HotKeysTest : public GuiTest {
protected:
  // A service for each test, apart from the shared instance behind the operation table. It is
  // built before SetUp can skip, hence the check for a missing server here too.
  gui::HotKeyService service{gui::HotKeyService::Options{testing::XServer::current ? testing::XServer::current->display() : "", false}};
};

TEST_F(HotKeysTest, ACombinationHeldByAnotherClientIsReportedTaken) {
  OtherClient other;
  // Mod1 is the modifier Alt is found on here, so this is the Ctrl+Alt+K that the service asks for
  // next.
  ASSERT_TRUE(other.grab(kSymK, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
  std::string error;
  // One refused binding does not undo the others: action 3 is listed as a failure while action 4
  // is registered. No value at all would mean that the whole call failed.
  const auto failures = service.set({{3, kUsageK, {kControl, kAlt}}, {4, kUsageJ, {kControl, kAlt}}}, error);
  ASSERT_TRUE(failures) << error;
  ASSERT_EQ(failures->size(), 1u);
  EXPECT_EQ((*failures)[0].action, 3u);
  EXPECT_EQ((*failures)[0].message, gui::HotKeyService::kTaken);
  // Ours now: the other client cannot take Ctrl+Alt+J.
  EXPECT_FALSE(other.grab(kSymJ, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
  // Replacing the set releases it.
  ASSERT_TRUE(service.set({}, error));
  // The grab succeeds only if the server has already released the key when set() returns.
  EXPECT_TRUE(other.grab(kSymJ, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
}

TEST_F(HotKeysTest, APressedHotKeyArrivesOnTheStream) {
  std::string error;
  ASSERT_TRUE(service.addSink(501, error)) << error;
  const auto failures = service.set({{7, kUsageJ, {kControl, kAlt}}}, error);
  ASSERT_TRUE(failures && failures->empty()) << error;
  OtherClient other;
  // The XTEST extension feeds these in as key events of the server, so they pass through the grab
  // like real presses.
  other.press({kSymControl, kSymAlt, kSymJ});
  const auto item = Posted::next(501);
  ASSERT_EQ(item.size(), 5u);
  uint32_t action;
  std::memcpy(&action, item.data() + 1, 4);
  EXPECT_EQ(action, 7u);
  other.press({kSymJ});  // without the modifiers: not the hot key
  EXPECT_TRUE(Posted::drain(501).empty());
}

TEST_F(HotKeysTest, BindingsThatCannotBeRegistered) {
  std::string error;
  // Of two actions with the same combination the first keeps it. Four bindings thus give three
  // failures, for actions 1, 2 and 5, listed in the order of the request.
  const auto failures = service.set(
      {{0, kUsageF5, {kShift}}, {1, kUsageF5, {kShift}}, {2, kUsageK, {kFn, kControl}}, {5, 0x7ffff, {kControl}}}, error);
  ASSERT_TRUE(failures) << error;
  ASSERT_EQ(failures->size(), 3u);
  EXPECT_EQ((*failures)[0].action, 1u);
  EXPECT_EQ((*failures)[0].message, "the key combination is bound to another action");
  EXPECT_EQ((*failures)[1].action, 2u);
  EXPECT_NE((*failures)[1].message.find("Fn"), std::string::npos);
  EXPECT_EQ((*failures)[2].message, "the key 0x7ffff has no X11 key");
}

TEST_F(HotKeysTest, WaylandRefusesEveryBindingAndAnUnreachableDisplayIsAnError) {
  // The second option marks a Wayland session. The call itself still succeeds, with one failure
  // for each binding, and a sink can be added although no display is named.
  gui::HotKeyService wayland{{"", true}};
  std::string error;
  const auto failures = wayland.set({{0, kUsageJ, {kControl}}, {11, kUsageK, {kAlt}}}, error);
  ASSERT_TRUE(failures);
  ASSERT_EQ(failures->size(), 2u);
  for (const auto& f : *failures) EXPECT_EQ(f.message, gui::HotKeyService::kWayland);
  EXPECT_TRUE(wayland.addSink(9, error));

  // No server answers at this display, so there is no list of failures, just an error for the
  // whole call.
  gui::HotKeyService nowhere{{":4093", false}};
  EXPECT_FALSE(nowhere.set({{0, kUsageJ, {kControl}}}, error));
  EXPECT_EQ(error, "cannot reach the X display \":4093\" for global hot keys");
}

TEST_F(HotKeysTest, TheOperationTableDecodesSpecsAndEncodesFailures) {
  OtherClient other;
  ASSERT_TRUE(other.grab(0xffc2 /* F5 */, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
  WireOut args;
  // One binding: action 9, the key, then two modifiers with their count in front.
  args.count(1).u32(9).u32(kUsageF5).count(2).u32(kControl).u32(kShift);
  const auto reply = callSync(ORVANE_OP_SET_HOT_KEYS, std::move(args));
  ASSERT_FALSE(reply.empty());
  ASSERT_EQ(reply[0], 0);
  // The answer is a count and, for each failure, the action and its message; an accepted binding
  // is not mentioned.
  WireIn in(reply.data() + 1, reply.size() - 1);
  ASSERT_EQ(in.count(), 1u);
  EXPECT_EQ(in.u32(), 9u);
  EXPECT_EQ(in.text(), gui::HotKeyService::kTaken);
  WireOut none;
  none.count(0);
  // The status and a count of zero. The empty request also leaves the shared service without
  // bindings.
  EXPECT_EQ(callSync(ORVANE_OP_SET_HOT_KEYS, std::move(none)), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Malformed requests

TEST_F(GuiTest, TruncatedAndRandomRequestsAreRefusedCleanly) {
  // Both requests are complete and well formed, so a refusal below comes from the cut alone.
  WireOut tray;
  tray.text("OstrelVeltra").text("/x/status_1.ico").count(1).bytes("png").boolean(false).u32(16).u32(1);
  tray.text("Ostrel Veltra").text("tip").count(1);
  tray.u32(1024).u32(1).text("TUN").boolean(true).text("Ctrl+T").boolean(true).boolean(true).count(0);
  WireOut keys;
  keys.count(2).u32(1).u32(kUsageSpace).count(1).u32(2).u32(2).u32(0x7003A).count(0);
  struct Case {
    int32_t id;
    std::vector<uint8_t> whole;
    // The tray request is decoded in full and then fails with 1, as no tray host runs during this
    // test.
    uint8_t wholeAction;  // what the complete request answers
  } cases[] = {{ORVANE_OP_SHOW_TRAY, tray.data(), 1}, {ORVANE_OP_SET_HOT_KEYS, keys.data(), 0}};
  for (const auto& c : cases) {
    // Covers each proper prefix, the empty one included. No field at the end is optional, so none
    // of them may pass as a shorter valid request.
    for (size_t n = 0; n < c.whole.size(); ++n) {
      const auto reply = dispatchSync(c.id, c.whole.data(), n);
      ASSERT_FALSE(reply.empty());
      EXPECT_EQ(reply[0], 3) << c.id << " cut at " << n;  // a panic naming the short request
    }
    const auto reply = dispatchSync(c.id, c.whole.data(), c.whole.size());
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], c.wholeAction) << c.id;
  }
  // A fixed seed gives the same requests in each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bytes(random() % 64);
    for (auto& b : bytes) b = uint8_t(random());
    if (!bytes.empty() && i % 2) bytes[0] = uint8_t(random() % 4);  // small counts too
    for (int32_t id : {ORVANE_OP_SHOW_TRAY, ORVANE_OP_SET_HOT_KEYS}) {
      const auto reply = dispatchSync(id, bytes.data(), bytes.size());
      ASSERT_FALSE(reply.empty());
      // Random bytes can happen to form a valid request, so each status from 0 to 3 is accepted;
      // what counts is that a reply comes back at all.
      EXPECT_LE(reply[0], 3);
    }
  }
  std::string error;
  gui::HotKeyService::instance().set({}, error);  // nothing random stays grabbed
}

// ---------------------------------------------------------------------------------------------
// Scripts

// Which of these libraries this process has mapped now.
std::map<std::string, bool> mapped(std::initializer_list<std::string> names) {
  std::map<std::string, bool> found;
  // Entered as false first, so that at() finds each name even if no mapping matches.
  for (const auto& n : names) found[n] = false;
  // Lists the mappings of this process with their file paths. Names match as substrings, so
  // "libQt6Qml" also covers a library file with a version suffix.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    for (auto& [name, seen] : found)
      if (line.find(name) != std::string::npos) seen = true;
  return found;
}

TEST(ScriptTest, QtsScriptEngineIsLoadedOnlyWithTheFirstScript) {
  // Before any script ran in this process nothing has mapped Qt Qml (a start pays for it never).
  const auto before = mapped({"liborvane_script.so", "libQt6Qml"});
  // If another test has already run a script in this process, the state before the first one can
  // no longer be seen, and this part is passed over.
  if (!before.at("liborvane_script.so")) {
    EXPECT_FALSE(before.at("libQt6Qml"));
  }
  const auto out = gui::evaluateScript("function main(c) { return c; }", "{}");
  EXPECT_TRUE(out.ok) << out.text;
  const auto after = mapped({"liborvane_script.so", "libQt6Qml"});
  EXPECT_TRUE(after.at("liborvane_script.so"));
  EXPECT_TRUE(after.at("libQt6Qml"));
}

TEST(ScriptTest, MainTransformsTheConfiguration) {
  // A script gets the configuration as JSON text and gives JSON text back; on failure the same
  // field holds the error. Logging to the console works, as the second case shows, though host
  // objects are absent.
  const struct {
    const char* name;
    const char* script;
    const char* config;
    bool ok;
    std::string text;
  } cases[] = {
      {"adds a rule", "function main(c) { c.rules = (c.rules || []).concat(['MATCH,DIRECT']); return c; }",
       R"({"mode":"rule"})", true, R"({"mode":"rule","rules":["MATCH,DIRECT"]})"},
      {"no host objects", "function main(c) { console.log('x'); return [typeof Qt, typeof XMLHttpRequest, typeof require]; }",
       "{}", true, R"(["undefined","undefined","undefined"])"},
      {"no main", "var x = 1;", "{}", false, "the script defines no main(config) function"},
      {"a thrown error", "function main(c) { throw new Error('bad profile'); }", "{}", false, "Error: bad profile"},
      {"bad configuration", "function main(c) { return c; }", "{", false, "the configuration is not valid JSON"},
      {"nothing returned", "function main(c) {}", "{}", false, "main(config) returned nothing that can be written as JSON"},
  };
  for (const auto& c : cases) {
    const auto out = gui::evaluateScript(c.script, c.config);
    EXPECT_EQ(out.ok, c.ok) << c.name << ": " << out.text;
    // Compares the beginning only, so an error may carry further detail after the expected words.
    EXPECT_EQ(out.text.substr(0, c.text.size()), c.text) << c.name;
  }
}

TEST(ScriptTest, AScriptThatDoesNotEndIsStopped) {
  const auto out = gui::evaluateScript("function main(c) { for (;;) {} }", "{}", 300ms);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "the script ran longer than 300 ms and was stopped");
  // This loop runs while the script is being loaded, before main is looked up, so the limit has to
  // cover loading as well as the call.
  const auto atLoad = gui::evaluateScript("while (true) {}", "{}", 300ms);
  EXPECT_FALSE(atLoad.ok);
}

TEST(ScriptTest, AScriptThatAllocatesWithoutBoundIsStopped) {
  // The array keeps a reference to each block, so the garbage collector can free none of them. The
  // time limit of 120 s is generous on purpose: the memory limit, 64 << 20 bytes, has to be what
  // stops the script.
  const auto out = gui::evaluateScript(
      "function main(c) { var keep = []; for (;;) keep.push(new Array(4096).fill('x' + keep.length)); }", "{}",
      std::chrono::seconds(120), std::size_t(64) << 20);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "the script used more than 64 MiB of memory and was stopped");
}

TEST(ScriptTest, HostObjectsAreAbsentAndTouchingThemFailsClearly) {
  // typeof gives "undefined" for a name that does not exist instead of throwing, so one script can
  // probe all eight.
  const auto names = gui::evaluateScript(
      "function main(c) { return [typeof print, typeof gc, typeof process, typeof fetch, typeof importScripts,"
      " typeof Qt, typeof qsTr, typeof XMLHttpRequest]; }",
      "{}");
  ASSERT_TRUE(names.ok) << names.text;
  EXPECT_EQ(names.text, R"(["undefined","undefined","undefined","undefined","undefined","undefined","undefined","undefined"])");
  // Using a missing name, unlike probing it, throws; the script's own ReferenceError must come
  // back as the result's text.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"function main(c) { return require('fs').readFileSync('/etc/passwd'); }", "ReferenceError: require is not defined"},
      {"function main(c) { return Qt.openUrlExternally('file:///'); }", "ReferenceError: Qt is not defined"},
      {"function main(c) { return new XMLHttpRequest(); }", "ReferenceError: XMLHttpRequest is not defined"},
  };
  for (const auto& c : cases) {
    const auto out = gui::evaluateScript(c.script, "{}");
    EXPECT_FALSE(out.ok) << c.script;
    EXPECT_EQ(out.text.substr(0, std::string(c.error).size()), c.error) << out.text;
  }
}

TEST_F(GuiTest, ScriptsThroughTheOperationTable) {
  WireOut args;
  // Script first, configuration second, both as texts. The reply arrives on a channel like those
  // of the window operations, not as a return value.
  args.text("function main(c) { c.port = 7890; return c; }").text("{}");
  const auto reply = call(ORVANE_OP_EVALUATE_SCRIPT, std::move(args));
  WireOut expect;
  expect.text(R"({"port":7890})");
  EXPECT_EQ(reply, successReply(std::move(expect)));
}

}  // namespace
}  // namespace ovplat::native
