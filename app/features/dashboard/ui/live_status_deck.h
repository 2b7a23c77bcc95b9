#pragma once

// The page of the live status route: one card per status as a stack seen in perspective, the
// front card flat in `frontRect` and the next two raised and tilted back behind it. A vertical
// drag, the wheel or the arrow keys flip through it (a cycle from two cards on). It follows the
// status list while open and closes its route when the list becomes empty.

#include <QList>
#include <QRectF>
#include <QTransform>

#include <map>
#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/live_status_deck_model.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/snapshot_box.h"
#include "toolkit/widgets/component.h"

namespace ov {

class LiveStatusDeck final : public tk::StatefulWidget {
 public:
  LiveStatusDeck(QRectF frontRect, std::optional<QList<LiveStatus>> statuses = std::nullopt, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), frontRect(frontRect), statuses(std::move(statuses)) {}
  QRectF frontRect;
  std::optional<QList<LiveStatus>> statuses;  // none: the live list
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _LiveStatusDeckState final : public tk::State<LiveStatusDeck> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const LiveStatusDeckModel& model() const { return _model; }
  double position() const { return _position->value(); }
  bool isClosing() const { return _closing; }

  void step(int delta);
  void _ask(const LiveStatusKey& key);
  void _unask();

 private:
  void follow(const QList<LiveStatus>& list, bool animationsDisabled);
  void settleTo(std::optional<int> target);
  void close();
  void onPointerSignal(const tk::PointerEvent& event);
  tk::KeyEventResult onKey(const tk::KeyEvent& event);
  tk::WidgetRef buildCards(tk::BuildContext& context);
  tk::WidgetRef placeCard(tk::BuildContext& context, const LiveStatusLayoutEntry& entry);
  bool animationsDisabled(tk::BuildContext& context) const;

  // A card's content widget, kept while what it shows is the same, so that a frame of the stack's
  // motion rebuilds none of the cards.
  struct Placed {
    LiveStatus status;
    bool leaving = false, asks = false, asking = false, backShadow = false;
    QColor shadow, fill;
    tk::WidgetRef content;
  };
  std::map<QString, Placed> _placed;
  LiveStatusDeckModel _model;
  std::optional<QList<LiveStatus>> _shown;
  bool _closing = false;
  bool _disabled = false;
  std::optional<std::chrono::milliseconds> _lastWheelAt;
  tk::AnimationControllerRef _position;
  tk::AnimationControllerRef _reflow;
  tk::AnimationControllerRef _asking;
  tk::AnimationRef<double> _reflowProgress;
  tk::AnimationRef<double> _askProgress;
  tk::FocusNode _focus;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

// The card's perspective: the identity for a flat pose; otherwise a perspective of −0.001 on
// depth, then the translation, the tilt about the X axis and the turn about the Y axis.
QTransform _transformOf(const LiveStatusPose& pose);

// Draws its child from a cached image exactly while `leaning`; a new status re-rasterises it.
class _LeaningRaster final : public tk::StatefulWidget {
 public:
  _LeaningRaster(bool leaning, LiveStatus status, tk::WidgetRef child)
      : leaning(leaning), status(std::move(status)), child(std::move(child)) {}
  bool leaning;
  LiveStatus status;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _LeaningRasterState final : public tk::State<_LeaningRaster> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  tk::SnapshotControllerRef _controller;
};

}  // namespace ov
