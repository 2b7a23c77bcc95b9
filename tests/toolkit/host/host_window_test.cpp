#include "toolkit/host/host_window.h"
#include "toolkit/host/input_bridge.h"
#include "toolkit/scheduler/frame_clock.h"
#include "toolkit/widgets/basic.h"

#include <QCoreApplication>
#include <QInputMethodQueryEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tk;

// Mouse and wheel input sent to the window reaches the pointer hook with the modifiers held.
TEST(HostWindowTest, PointerEventsCarryTheModifiersOfQtInput) {
  HostWindow window;
  window.resize(200, 100);
  std::vector<PointerEvent> seen;
  window.onPointerEvent = [&seen](const PointerEvent& e) { seen.push_back(e); };

  const QPointF at(30, 40);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QMouseEvent move(QEvent::MouseMove, at + QPointF(5, 0), at, Qt::NoButton, Qt::LeftButton,
                   Qt::ShiftModifier | Qt::ControlModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QWheelEvent wheel(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  for (QEvent* e : std::initializer_list<QEvent*>{&press, &move, &release, &wheel}) QCoreApplication::sendEvent(&window, e);

  ASSERT_EQ(seen.size(), 4u);
  const std::pair<PointerEventType, Qt::KeyboardModifiers> expected[] = {
      {PointerEventType::down, Qt::ShiftModifier},
      {PointerEventType::move, Qt::ShiftModifier | Qt::ControlModifier},
      {PointerEventType::up, Qt::NoModifier},
      {PointerEventType::scroll, Qt::ControlModifier},
  };
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].type, expected[i].first);
    EXPECT_EQ(seen[i].modifiers, expected[i].second);
  }
  EXPECT_EQ(seen[0].position, at);
  // The same conventions as every other input path: the pressed button on down, the released
  // one kept on up, and one wheel notch is 40 logical pixels.
  EXPECT_EQ(seen[0].buttons, int(Qt::LeftButton));
  EXPECT_EQ(seen[2].buttons, int(Qt::LeftButton));
  EXPECT_EQ(seen[3].scrollDelta, QPointF(0, 40));
}

namespace {
class ConfiguredClient final : public TextInputClient {
 public:
  void inputMethodEvent(const QInputMethodEvent&) override {}
  TextInputConfiguration inputConfiguration() const override { return config; }
  TextInputConfiguration config;
};
}  // namespace

// The input method asks the window what the focused text is: its hints follow the field's kind,
// a hidden text is always sensitive and never predicted, and the enter key follows its action.
TEST(HostWindowTest, TheInputMethodLearnsTheFieldsKindAndEnterKey) {
  HostWindow window;
  InputBridge bridge(window, FocusManager::instance());
  ConfiguredClient client;
  bridge.client = &client;
  struct Case {
    const char* name;
    TextInputConfiguration config;
    Qt::InputMethodHints hints;
    Qt::EnterKeyType enter;
  };
  const Case cases[] = {
      {"plain", {}, Qt::ImhNone, Qt::EnterKeyDefault},
      {"number, next", {TextInputType::number, TextInputAction::next}, Qt::ImhFormattedNumbersOnly, Qt::EnterKeyNext},
      {"url, done", {TextInputType::url, TextInputAction::done}, Qt::ImhUrlCharactersOnly, Qt::EnterKeyDone},
      {"no suggestions", {.enableSuggestions = false}, Qt::ImhNoPredictiveText, Qt::EnterKeyDefault},
      {"hidden url", {.inputType = TextInputType::url, .obscureText = true},
       Qt::ImhUrlCharactersOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText,
       Qt::EnterKeyDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.config = c.config;
    QInputMethodQueryEvent query(Qt::ImHints | Qt::ImEnterKeyType);
    QCoreApplication::sendEvent(&window, &query);
    EXPECT_EQ(Qt::InputMethodHints::fromInt(query.value(Qt::ImHints).toInt()), c.hints);
    EXPECT_EQ(Qt::EnterKeyType(query.value(Qt::ImEnterKeyType).toInt()), c.enter);
  }
}

// A window hidden for a while gives its backing store back, and shown again it makes the store
// anew and puts the same pixels on screen; a window shown again sooner keeps its store.
TEST(HostWindowTest, AHiddenWindowReleasesItsStoreAndShowsTheSamePixelsAgain) {
  ManualFrameClock clock;
  Scheduler::instance().setClock(&clock);
  {
    HostWindow window;
    window.setGeometry(20, 20, 120, 80);
    const auto half = [](QColor c) { return make<SizedBox>(60.0, 80.0, ColoredBox(c)); };
    window.setRootWidget(make<Row>(std::vector<WidgetRef>{half(QColor(30, 90, 200)), half(QColor(220, 120, 40))}));
    const auto settle = [&](Duration by) {
      QCoreApplication::processEvents();
      clock.pump(by);
      QCoreApplication::processEvents();
    };
    const auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    window.show();
    settle(Duration(0));
    ASSERT_TRUE(window.isExposed());
    const QImage first = shown();
    ASSERT_EQ(first.size(), QSize(120, 80));
    EXPECT_EQ(first.pixelColor(20, 40), QColor(30, 90, 200));
    EXPECT_EQ(first.pixelColor(100, 40), QColor(220, 120, 40));

    struct Case {
      const char* name;
      Duration hidden;
      bool released;
    };
    const Case cases[] = {
        {"shown again soon", HostWindow::kStoreIdle - std::chrono::milliseconds(1), false},
        {"hidden for long", HostWindow::kStoreIdle, true},
        {"hidden for long again", 3 * HostWindow::kStoreIdle, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      window.hide();
      settle(c.hidden);
      EXPECT_EQ(window.holdsStore(), !c.released);
      EXPECT_TRUE(shown().isNull() == c.released) << "the released store shows nothing";
      const int flushes = window.flushCount();
      window.show();
      settle(Duration(0));
      EXPECT_TRUE(window.holdsStore());
      EXPECT_GT(window.flushCount(), flushes);
      EXPECT_EQ(shown(), first);
    }
    // Shown, the store is kept however long nothing changes.
    settle(10 * HostWindow::kStoreIdle);
    EXPECT_TRUE(window.holdsStore());
  }
  Scheduler::instance().setClock(nullptr);
}

// Inside a top-level window that is hidden (the window's contents as the program shows them),
// the store goes back as well, and comes back with the same pixels once it is shown.
TEST(HostWindowTest, InsideAHiddenTopLevelWindowTheStoreGoesBackToo) {
  ManualFrameClock clock;
  Scheduler::instance().setClock(&clock);
  {
    QWindow top;
    top.setGeometry(20, 20, 120, 80);
    HostWindow window(&top);
    window.setGeometry(0, 0, 120, 80);
    window.setRootWidget(make<SizedBox>(120.0, 80.0, ColoredBox(QColor(30, 90, 200))));
    const auto settle = [&](Duration by) {
      QCoreApplication::processEvents();
      clock.pump(by);
      QCoreApplication::processEvents();
    };
    window.setVisible(true);
    top.show();
    settle(Duration(0));
    ASSERT_TRUE(window.isExposed());
    const int flushes = window.flushCount();
    ASSERT_GT(flushes, 0);
    top.hide();
    settle(HostWindow::kStoreIdle);
    EXPECT_FALSE(window.holdsStore());
    top.show();
    settle(Duration(0));
    EXPECT_TRUE(window.holdsStore());
    EXPECT_EQ(window.screen()->grabWindow(window.winId()).toImage().pixelColor(60, 40), QColor(30, 90, 200));
  }
  Scheduler::instance().setClock(nullptr);
}
