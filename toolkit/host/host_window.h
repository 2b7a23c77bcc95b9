#pragma once
#include "toolkit/widgets/view_root.h"
#include "toolkit/host/semantics_accessibility.h"
#include "toolkit/scheduler/scheduler.h"

#include <QBackingStore>
#include <QPointer>
#include <QWindow>

#include <optional>

namespace tk {

// A top-level window showing one view. Qt's expose, resize, pixel-ratio, screen and theme
// events become media data; frames run only when something is dirty and only the damaged
// part of the backing store is repainted and flushed. Pointer and key events are offered to
// the hooks the input modules install. Frames are composited straight into the backing store's
// image where it is one the view can composite into, so that the window's pixels are held once.
// A window hidden (or inside a hidden one) for kStoreIdle gives its backing store back (its image is the window's pixels,
// 4 bytes each); the next expose or frame makes it again and composites the whole frame anew.
class HostWindow : public QWindow, private FrameSurface {
 public:
  explicit HostWindow(QWindow* parent = nullptr);
  ~HostWindow() override;

  ViewRoot& view() { return *_view; }
  void setRootWidget(WidgetRef widget);
  // Input hooks (gestures, focus and text modules); return true when handled.
  std::function<void(const PointerEvent&)> onPointerEvent;
  std::function<bool(QEvent*)> onInputEvent;
  int flushCount() const { return _flushes; }
  // Whether the backing store is held (false once hidden for kStoreIdle, until shown or painted).
  bool holdsStore() const { return _store.has_value(); }
  static constexpr Duration kStoreIdle = std::chrono::seconds(2);
  // The view's semantics as accessibility clients see them.
  SemanticsAccessibility& accessibility() { return *_accessibility; }
  // A top-level window's interface lists the semantics nodes; a window inside another one is
  // listed through its top-level window.
  QAccessibleInterface* accessibleRoot() const override;

 protected:
  void exposeEvent(QExposeEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void updateMedia();
  void flush(const QRegion& deviceDamage);
  QBackingStore& store();
  void releaseStoreWhileHidden();
  // Exposed, and so is the top-level window this one lies in.
  bool shown() const;
  void watchTopLevel();
  void exposureChanged();
  // Puts the whole window on screen: flushed from the frame held, or composited anew.
  void present();
  bool eventFilter(QObject* watched, QEvent* e) override;
  void pointer(QEvent* e);
  Lent beginFrame(QSize devicePixels) override;
  void endFrame(bool used, const QRegion& changed) override;
  std::optional<QBackingStore> _store;
  TimerId _storeRelease = 0;
  QPointer<QWindow> _watchedTopLevel;
  std::unique_ptr<ViewRoot> _view;
  std::unique_ptr<SemanticsAccessibility> _accessibility;
  int _flushes = 0;
  // The backing store's image holds the last frame composited into it (false once resized).
  bool _storeHoldsFrame = false;
  bool _semanticsDirty = false;
  int _semanticsCallback = 0;
};

Qt::CursorShape toQtCursor(MouseCursor cursor);

}  // namespace tk
