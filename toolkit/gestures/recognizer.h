#pragma once
#include "toolkit/gestures/arena.h"
#include "toolkit/gestures/gesture_settings.h"
#include "toolkit/scheduler/scheduler.h"

#include <QTransform>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace tk {

// Base of every recognizer: decides which pointers it takes (device filter) and joins arenas.
class GestureRecognizer : public GestureArenaMember {
 public:
  GestureRecognizer() = default;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;
  ~GestureRecognizer() override;

  // Empty means every kind of device.
  std::set<PointerDeviceKind> supportedDevices;
  std::optional<DeviceGestureSettings> gestureSettings;

  // Offers the pointer of a down event; the recognizer tracks it when allowed.
  void addPointer(const PointerEvent& down);
  virtual bool isPointerAllowed(const PointerEvent& down) const;
  virtual void dispose();

 protected:
  virtual void addAllowedPointer(const PointerEvent& down) = 0;
  virtual void handleNonAllowedPointer(const PointerEvent&) {}
  std::map<int, PointerDeviceKind> _pointerKinds;
};

// Tracks a set of pointers from their downs; one arena entry per pointer.
class OneSequenceGestureRecognizer : public GestureRecognizer {
 public:
  void acceptGesture(int) override {}
  void rejectGesture(int) override {}
  void dispose() override;

 protected:
  virtual void handleEvent(const PointerEvent& event) = 0;
  virtual void didStopTrackingLastPointer(int pointer) = 0;
  void addAllowedPointer(const PointerEvent& down) override;
  // Routes the rest of `down`'s pointer here, in the coordinates `down` was hit in.
  void startTrackingPointer(const PointerEvent& down);
  void stopTrackingPointer(int pointer);
  void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
  // Accepts or rejects every pointer this recognizer has entered.
  void resolve(GestureDisposition d);
  void resolvePointer(int pointer, GestureDisposition d);
  const std::set<int>& trackedPointers() const { return _tracked; }

 private:
  std::map<int, GestureArenaEntry> _entries;
  std::map<int, quint64> _routes;
  std::set<int> _tracked;
};

enum class GestureRecognizerState { ready, possible, defunct };

// Follows one primary pointer; rejects itself when the pointer drifts past the slop before
// (or after) acceptance, and calls didExceedDeadline once `deadline` passes while possible.
class PrimaryPointerGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  std::optional<Duration> deadline;
  std::optional<double> preAcceptSlopTolerance = kTouchSlop;
  std::optional<double> postAcceptSlopTolerance = kTouchSlop;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  void dispose() override;
  GestureRecognizerState state() const { return _state; }

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;
  virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
  virtual void didExceedDeadline() {}
  double distanceFromInitial(const PointerEvent& event) const;

  GestureRecognizerState _state = GestureRecognizerState::ready;
  std::optional<int> _primaryPointer;
  QPointF _initialPosition, _initialLocal;
  bool _primaryAccepted = false;

 private:
  Timer _timer;
};

}  // namespace tk
