/*
 * Translates one Qt input event into zero or more toolkit events, keeping no state between calls.
 * The event type picks the branch; a touch event can yield one entry per point, the other handled
 * types yield exactly one. Pointer ids are fixed per kind of device, apart from touch points,
 * which add their own id to a base.
 */
#include "toolkit/gestures/qt_pointer_events.h"

#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>

namespace tk {

namespace {

// Touch points and tablets get ids above the mouse's 0 so their arenas never meet.
constexpr int kTouchBase = 1000;
constexpr int kTabletPointer = 900;
constexpr int kTrackpadPointer = 800;

// Qt gives milliseconds, which are scaled by 1000 to form the Duration count: 250 becomes 250000.
Duration stamp(const QInputEvent* e) { return Duration(qint64(e->timestamp()) * 1000); }

// A missing or unlisted device gives unknown, which the mouse branch then turns into mouse.
PointerDeviceKind kindOf(const QPointingDevice* d) {
  if (!d) return PointerDeviceKind::unknown;
  switch (d->type()) {
    case QInputDevice::DeviceType::Mouse: return PointerDeviceKind::mouse;
    case QInputDevice::DeviceType::TouchScreen: return PointerDeviceKind::touch;
    case QInputDevice::DeviceType::TouchPad: return PointerDeviceKind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush: return PointerDeviceKind::stylus;
    default: return PointerDeviceKind::unknown;
  }
}

}  // namespace

std::vector<PointerEvent> pointerEventsFromQt(const QEvent* event) {
  std::vector<PointerEvent> out;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      auto* m = static_cast<const QMouseEvent*>(event);
      PointerEvent p;
      // Qt reports moves with and without a held button as the same type; only those with one
      // count as a move here, the rest as hover.
      p.type = event->type() == QEvent::MouseButtonPress     ? PointerEventType::down
               : event->type() == QEvent::MouseButtonRelease ? PointerEventType::up
               : m->buttons()                                 ? PointerEventType::move
                                                              : PointerEventType::hover;
      // A mouse event synthesized from another device takes that device's kind, so a touch behind
      // it is measured with the touch slop rather than the mouse's 1 px.
      p.kind = m->source() == Qt::MouseEventNotSynthesized ? PointerDeviceKind::mouse : kindOf(m->pointingDevice());
      if (p.kind == PointerDeviceKind::unknown) p.kind = PointerDeviceKind::mouse;
      p.position = m->position();
      // A release reports the buttons still down; the toolkit keeps the released one on up.
      p.buttons = p.type == PointerEventType::up ? int(m->buttons() | m->button()) : int(m->buttons());
      // A press names only the button that went down. If secondary is pressed while primary is
      // held, Qt's buttons are 3 but this gives 2; if primary is then lifted first, the up carries
      // 2 | 1 = 3.
      if (p.type == PointerEventType::down) p.buttons = int(m->button());
      p.modifiers = m->modifiers();
      p.timeStamp = stamp(m);
      out.push_back(p);
      break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* t = static_cast<const QTouchEvent*>(event);
      // Each changed point becomes its own pointer, so fingers 0 and 1 arrive as 1000 and 1001. If
      // all points are stationary the result is empty.
      for (const QEventPoint& pt : t->points()) {
        PointerEvent p;
        p.pointer = kTouchBase + pt.id();
        p.kind = PointerDeviceKind::touch;
        p.position = pt.position();
        p.pressure = pt.pressure();
        p.modifiers = t->modifiers();
        p.timeStamp = stamp(t);
        // Tested before the point states, so a cancelled sequence cancels every point whatever
        // state it reports.
        if (event->type() == QEvent::TouchCancel) p.type = PointerEventType::cancel;
        else if (pt.state() == QEventPoint::Pressed) p.type = PointerEventType::down;
        else if (pt.state() == QEventPoint::Released) p.type = PointerEventType::up;
        else if (pt.state() == QEventPoint::Updated) p.type = PointerEventType::move;
        else continue;  // stationary points carry nothing new
        // Touch has no buttons, so contact is reported as the primary one. Without it the drag
        // recognizer would refuse the press and stop tracking on the first move.
        p.buttons = p.type == PointerEventType::cancel ? 0 : kPrimaryButton;
        out.push_back(p);
      }
      break;
    }
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove: {
      auto* t = static_cast<const QTabletEvent*>(event);
      PointerEvent p;
      p.pointer = kTabletPointer;
      // The eraser end is told apart by pointer type; every other tablet tool counts as a stylus.
      p.kind = t->pointerType() == QPointingDevice::PointerType::Eraser ? PointerDeviceKind::invertedStylus
                                                                        : PointerDeviceKind::stylus;
      p.type = event->type() == QEvent::TabletPress     ? PointerEventType::down
               : event->type() == QEvent::TabletRelease ? PointerEventType::up
               : t->buttons()                            ? PointerEventType::move
                                                         : PointerEventType::hover;
      p.position = t->position();
      p.pressure = t->pressure();
      // As with the mouse, a press carries just its own button, while a release adds the lifted
      // one back to those still held.
      p.buttons = p.type == PointerEventType::down ? int(t->button()) : int(t->buttons() | t->button());
      p.modifiers = t->modifiers();
      p.timeStamp = stamp(t);
      out.push_back(p);
      break;
    }
    case QEvent::Wheel: {
      auto* w = static_cast<const QWheelEvent*>(event);
      PointerEvent p;
      p.position = w->position();
      p.modifiers = w->modifiers();
      p.timeStamp = stamp(w);
      // 120 angle units are one wheel step of 40 logical pixels (pixel deltas are used as is).
      const QPointF d = !w->pixelDelta().isNull() ? QPointF(w->pixelDelta()) : QPointF(w->angleDelta()) / 3.0;
      // The phase separates trackpad gestures from plain wheel steps. Begin, update and end share
      // one pointer id, which lets the binding treat them as a single sequence.
      switch (w->phase()) {
        case Qt::ScrollBegin:
          p.type = PointerEventType::panZoomStart;
          p.pointer = kTrackpadPointer;
          p.kind = PointerDeviceKind::trackpad;
          break;
        case Qt::ScrollUpdate:
        // Momentum after the fingers lift is passed on as further updates, in the same form as the
        // finger's own movement.
        case Qt::ScrollMomentum:
          p.type = PointerEventType::panZoomUpdate;
          p.pointer = kTrackpadPointer;
          p.kind = PointerDeviceKind::trackpad;
          p.pan = d;
          break;
        case Qt::ScrollEnd:
          p.type = PointerEventType::panZoomEnd;
          p.pointer = kTrackpadPointer;
          p.kind = PointerDeviceKind::trackpad;
          break;
        default:
          p.type = PointerEventType::scroll;
          // The sign is turned for scroll signals but not for pan: a wheel step of +120 gives d =
          // 40 and a scrollDelta of -40, while a pan update keeps +40.
          p.scrollDelta = -d;
          break;
      }
      out.push_back(p);
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace tk
