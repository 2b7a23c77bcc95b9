#pragma once
#include "toolkit/gestures/recognizer.h"

namespace tk {

struct TapDetails {
  QPointF globalPosition, localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  int buttons = 0;
  Qt::KeyboardModifiers modifiers;  // held at the event (the press, for a double tap's down)
};

// A press and release within the slop, with the primary or the secondary button. Tap down is
// reported once the arena is won or after 100 ms, whichever comes first; tap cancel when a
// reported down is given up. Subclasses may override rejectGesture to hear every rejection.
class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  TapGestureRecognizer() { deadline = kPressTimeout; }
  std::function<void(const TapDetails&)> onTapDown, onTapUp, onSecondaryTapDown, onSecondaryTapUp;
  std::function<void()> onTap, onTapCancel, onSecondaryTap, onSecondaryTapCancel;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  void checkDown();
  void checkUp();
  void checkCancel();
  void reset();
  bool _sentTapDown = false, _wonArena = false;
  std::optional<PointerEvent> _down, _up;
};

// Two taps within 300 ms and 100 px of each other. Holds the first tap's arena so that a
// competing single tap only wins once the second tap can no longer come. Offer pointers to it
// before a competing tap, so a second press far away first lets the earlier tap win.
class DoubleTapGestureRecognizer : public GestureRecognizer {
 public:
  std::function<void(const TapDetails&)> onDoubleTapDown;
  std::function<void()> onDoubleTap, onDoubleTapCancel;
  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(int) override {}
  void rejectGesture(int pointer) override;
  void dispose() override;
  ~DoubleTapGestureRecognizer() override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;

 private:
  struct Tracked {
    int pointer;
    QPointF initial;
    Duration downTime;
    GestureArenaEntry entry;
    quint64 route = 0;
  };
  void track(const PointerEvent& down);
  void handleEvent(const PointerEvent& e);
  void registerFirstTap(Tracked t);
  void registerSecondTap(Tracked t);
  void reject(Tracked& t);
  void stopTracking(Tracked& t);
  void reset();
  void clearTrackers();
  std::map<int, Tracked> _trackers;
  std::optional<Tracked> _firstTap;
  Timer _doubleTapTimer;
};

}  // namespace tk
