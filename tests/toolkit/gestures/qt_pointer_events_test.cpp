/*
 * Turns Qt mouse, wheel, touch and tablet events into pointer events and checks that one comes out
 * of each, with the expected type and the same keyboard modifiers. A table row holds a factory for
 * its event, and a single parameterized body runs the factory, converts the result and compares.
 */
#include "toolkit/gestures/qt_pointer_events.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tk;

namespace {

// The device is a function-local static because a touch event keeps only a pointer to it, so it
// has to outlive the events made here.
const QPointingDevice* touchScreen() {
  static const QPointingDevice device(QStringLiteral("test touch"), 4242, QInputDevice::DeviceType::TouchScreen,
                                      QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
  return &device;
}

struct QtCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // A factory keeps the row copyable, as the table needs, and builds the event only once the test
  // runs.
  std::function<std::unique_ptr<QEvent>()> make;
  PointerEventType type;
  Qt::KeyboardModifiers modifiers;
};

class FromQt : public ::testing::TestWithParam<QtCase> {};

// The modifiers held with a Qt input event reach the pointer event made of it.
TEST_P(FromQt, CarriesTheModifiers) {
  const QtCase& c = GetParam();
  const std::unique_ptr<QEvent> e = c.make();
  const std::vector<PointerEvent> out = pointerEventsFromQt(e.get());
  // Stops the test here, since out[0] must not be read from an empty result.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, c.type);
  EXPECT_EQ(out[0].modifiers, c.modifiers);
}

const QPointF kAt(10, 20);

// b is the button that changed and held those still down afterwards, so a release passes
// LeftButton and NoButton. For a MouseMove, held decides the outcome: LeftButton gives move,
// NoButton gives hover.
std::unique_ptr<QEvent> mouse(QEvent::Type t, Qt::MouseButton b, Qt::MouseButtons held, Qt::KeyboardModifiers m) {
  return std::make_unique<QMouseEvent>(t, kAt, kAt, b, held, m);
}

INSTANTIATE_TEST_SUITE_P(
    Events, FromQt,
    ::testing::Values(
        QtCase{"shiftPress",
               [] { return mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier); },
               PointerEventType::down, Qt::ShiftModifier},
        QtCase{"controlRelease", [] { return mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier); },
               PointerEventType::up, Qt::ControlModifier},
        QtCase{"shiftControlDragMove",
               [] { return mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier); },
               PointerEventType::move, Qt::ShiftModifier | Qt::ControlModifier},
        QtCase{"plainHover", [] { return mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier); },
               PointerEventType::hover, Qt::NoModifier},
        QtCase{"controlWheel",
               [] {
                 // No pixel delta, only an angle delta of 120, which is one wheel notch.
                 return std::make_unique<QWheelEvent>(kAt, kAt, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                                                      Qt::NoScrollPhase, false);
               },
               PointerEventType::scroll, Qt::ControlModifier},
        QtCase{"shiftTouch",
               [] {
                 // A single touch point, as the test body expects exactly one pointer event.
                 QEventPoint pt(1, QEventPoint::Pressed, kAt, kAt);
                 return std::make_unique<QTouchEvent>(QEvent::TouchBegin, touchScreen(), Qt::ShiftModifier,
                                                      QList<QEventPoint>{pt});
               },
               PointerEventType::down, Qt::ShiftModifier},
        QtCase{"altTablet",
               [] {
                 // 0.5 is the pressure; the tilts, tangential pressure, rotation and z stay zero.
                 return std::make_unique<QTabletEvent>(QEvent::TabletPress, QPointingDevice::primaryPointingDevice(), kAt, kAt,
                                                       0.5, 0.0, 0.0, 0.0, 0.0, 0.0, Qt::AltModifier, Qt::LeftButton,
                                                       Qt::LeftButton);
               },
               PointerEventType::down, Qt::AltModifier}),
    [](const ::testing::TestParamInfo<QtCase>& i) { return std::string(i.param.name); });

}  // namespace
