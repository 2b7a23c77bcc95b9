#include "toolkit/host/host_window.h"

#include <QCoreApplication>
#include <QMouseEvent>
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
