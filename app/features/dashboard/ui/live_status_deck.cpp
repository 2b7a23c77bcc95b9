/*
 * Shows the statuses as a stack of cards leaning in perspective, moved by drag, wheel or arrow
 * keys. _model decides about pages, layout and the question; this state feeds it the values of its
 * animation controllers and carries out what it answers. A build first brings the model in line
 * with the current list through follow, and an AnimatedBuilder then lays the cards out again
 * whenever position or reflow moves. Card contents are kept in _placed between frames, so moving a
 * card mostly means a new transform. While a question is open, drag, wheel and arrow keys leave
 * the deck where it is.
 */
#include "app/features/dashboard/ui/live_status_deck.h"

#include <QMatrix4x4>

#include <algorithm>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/card_shadow_painter.h"
#include "app/features/dashboard/ui/live_status_card.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/snapshot_widget.h"

namespace ov {

namespace {

using namespace LiveStatusDeckGeometry;

constexpr double kDeckCardRadius = 34;

// Kind 2 with the id "a" gives "2:a", and without an id "2:". placeCard and buildCards both add
// "~" for a leaving card and must keep doing so alike, because the result is the key of _placed.
QString deckKeyText(const LiveStatusKey& key) { return QString::number(key.kind) + QLatin1Char(':') + key.id.value_or(QString()); }

// The shadows by the scheme's shadow colour: one behind from depth 0.5 on, two in front.
const std::vector<tk::BoxShadow>* deckShadowsOf(QColor shadow, bool back) {
  // Entries of a std::map keep their address when others are added and none is removed here, so
  // the returned pointers stay valid for painters that hold on to them.
  static std::map<std::pair<QRgb, bool>, std::vector<tk::BoxShadow>> made;
  auto [it, fresh] = made.try_emplace({shadow.rgba(), back});
  if (fresh) {
    auto at = [shadow](double alpha) {
      QColor c = shadow;
      // Replaces the alpha of the scheme's colour instead of scaling it.
      c.setAlphaF(alpha);
      return c;
    };
    if (back)
      it->second = {tk::BoxShadow{at(0.08), QPointF(0, 6), 18, 0}};
    else
      it->second = {tk::BoxShadow{at(0.16), QPointF(0, 16), 40, 0}, tk::BoxShadow{at(0.06), QPointF(0, 2), 6, 0}};
  }
  return &it->second;
}

class DeckCardFill final : public tk::CustomPainter {
 public:
  DeckCardFill(tk::ShapeBorderRef shape, QColor color) : _shape(std::move(shape)), _color(color) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    canvas.drawPath(_shape->getOuterPath(QRectF(QPointF(0, 0), size), tk::TextDirection::ltr), tk::Paint::ofColor(_color));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const DeckCardFill*>(&old);
    return !o || o->_shape != _shape || o->_color != _color;
  }

 private:
  tk::ShapeBorderRef _shape;
  QColor _color;
};

}  // namespace

// Moves a flat card in space and flattens the result again. The matrix calls multiply from the
// right, so a point is turned first, then tilted, then shifted, and the perspective comes last.
QTransform _transformOf(const LiveStatusPose& pose) {
  if (pose.isIdentity()) return {};
  QMatrix4x4 m;
  // Makes w = 1 - 0.001 z. A point at z = -250 gets w = 1.25 and is drawn at 80 percent of its
  // size.
  m(3, 2) = -0.001;
  m.translate(float(pose.x), float(pose.y), float(pose.z));
  m.rotate(float(pose.tilt), 1, 0, 0);
  m.rotate(float(pose.turn), 0, 1, 0);
  // Points of the card's plane (z = 0) through the matrix, divided by w.
  return QTransform(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
}

std::unique_ptr<tk::StateBase> LiveStatusDeck::createState() const { return std::make_unique<_LiveStatusDeckState>(); }

void _LiveStatusDeckState::initState() {
  // Unbounded because it holds a page position and not a share from 0 to 1.
  _position = tk::AnimationController::unbounded(*this);
  _reflow = std::make_shared<tk::AnimationController>(*this, kReflow);
  _reflowProgress = tk::curved(_reflow, std::make_shared<tk::Cubic>(0.2, 0.9, 0.25, 1.0));
  _asking = std::make_shared<tk::AnimationController>(*this, kAsk);
  _askProgress = tk::curved(_asking, tk::Curves::easeOut);
  _reflow->addStatusListener([this](tk::AnimationStatus s) {
    if (s != tk::AnimationStatus::completed || !mounted()) return;
    _model.endReflow();
    setState();
  });
  _asking->addStatusListener([this](tk::AnimationStatus s) {
    // _unask merely runs the animation back. The model lets go of the question here, at the end of
    // the run, so the card keeps its progress while it turns back.
    if (s != tk::AnimationStatus::dismissed || !mounted() || !_model.isAsking()) return;
    _model.questionDismissed();
    setState();
  });
}

void _LiveStatusDeckState::dispose() {
  _position->stop();
  _reflow->stop();
  _asking->stop();
}

bool _LiveStatusDeckState::animationsDisabled(tk::BuildContext& context) const { return tk::MediaQuery::disableAnimationsOf(context); }

// Runs inside build, which is why it changes the controllers directly and calls no setState. The
// model must get the position and reflow progress as last drawn, so it is asked before the reflow
// restarts from 0.
void _LiveStatusDeckState::follow(const QList<LiveStatus>& list, bool disabled) {
  const LiveStatusDeckModel::Followed f = _model.follow(list, _position->value(), _reflowProgress->value(), disabled);
  if (f.startsReflow) _reflow->forward(0.0);
  if (f.closes) {
    close();
    return;
  }
  if (f.dropsQuestion) _asking->setValue(0);
  if (f.jumpTo) _position->setValue(*f.jumpTo);
}

// Null means that the model has no page to go to, and the position stays as it is.
void _LiveStatusDeckState::settleTo(std::optional<int> target) {
  if (!target) return;
  if (_disabled) {
    _position->setValue(*target);
    return;
  }
  // A settle cut short by another one is not an error.
  _position->animateTo(*target, kSettle, std::make_shared<tk::Cubic>(0.2, 0.9, 0.25, 1.0));
}

void _LiveStatusDeckState::step(int delta) { settleTo(_model.step(delta)); }

void _LiveStatusDeckState::_ask(const LiveStatusKey& key) {
  // Has to come before the rebuild, in which placeCard looks for the card that asks.
  _model.ask(key);
  setState();
  if (_disabled)
    _asking->setValue(1);
  else
    _asking->forward();
}

void _LiveStatusDeckState::_unask() {
  setState();
  if (_disabled)
    _asking->setValue(0);
  else
    _asking->reverse();
  // A jump to 0 does not report a dismissal the way a run does.
  if (_disabled && _model.isAsking()) _model.questionDismissed();
}

// follow calls this during a build, when the navigator must not be changed, so the route is closed
// after the frame. _closing keeps later builds from asking a second time.
void _LiveStatusDeckState::close() {
  if (_closing) return;
  _closing = true;
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
    tk::ModalRoute* route = tk::ModalRoute::of(context());
    if (!route || !route->isActive() || !route->navigator()) return;
    // With another route on top, pop would close that one, so the deck's own route is taken out
    // from underneath it.
    if (route->isCurrent())
      route->navigator()->pop();
    else
      route->navigator()->removeRoute(*route);
  }));
  // A post-frame callback doesn't request a frame by itself; without this it could wait until
  // something else does.
  tk::Scheduler::instance().scheduleFrame();
}

void _LiveStatusDeckState::onPointerSignal(const tk::PointerEvent& event) {
  if (event.type != tk::PointerEventType::scroll || _model.isAsking()) return;
  // The resolver lets one handler have the event, so a scrollable around the deck does not move
  // along with it.
  tk::GestureBinding::instance().signalResolver().registerHandler(event, [this](const tk::PointerEvent& e) {
    if (!mounted()) return;
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(e.timeStamp);
    if (const auto delta = wheelStep(_lastWheelAt, at, e.scrollDelta.y())) {
      // Changes just when a step is taken, so wheelStep measures from the last step and not from
      // the last event.
      _lastWheelAt = at;
      step(*delta);
    }
  });
}

tk::KeyEventResult _LiveStatusDeckState::onKey(const tk::KeyEvent& event) {
  // Ignored keys travel on to other handlers, also while a question is open.
  if (_model.isAsking() || event.type == tk::KeyEvent::Type::up) return tk::KeyEventResult::ignored;
  if (event.key == Qt::Key_Down) {
    step(1);
    return tk::KeyEventResult::handled;
  }
  if (event.key == Qt::Key_Up) {
    step(-1);
    return tk::KeyEventResult::handled;
  }
  return tk::KeyEventResult::ignored;
}

tk::WidgetRef _LiveStatusDeckState::placeCard(tk::BuildContext& context, const LiveStatusLayoutEntry& entry) {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  const bool dark = s.brightness == tk::Brightness::dark;
  const LiveStatusKey key = LiveStatusExt::keyOf(entry.status);
  const bool front = !entry.leaving && isFrontDepth(entry.slot.depth);
  const bool asks = !entry.leaving && _model.isAsking(entry.status);
  // True while the question opens or stands open, and false from the moment it runs back, so the
  // card's own side gets input again at once.
  const bool asking = asks && (_asking->status() == tk::AnimationStatus::forward || _asking->status() == tk::AnimationStatus::completed);

  const bool backShadow = castsBackShadow(entry.slot.depth);
  const QColor fill = tavik::SurfaceLevelExt::colorOf(dark ? tavik::SurfaceLevel::block : tavik::SurfaceLevel::card, s);
  // The mark lets a leaving card and a new one with the same key stand in the stack together.
  const QString id = deckKeyText(key) + (entry.leaving ? QStringLiteral("~") : QString());
  Placed& kept = _placed[id];
  // The conditions have to cover whatever goes into the content below. An input used there but not
  // compared here would leave an outdated card on screen.
  if (!kept.content || !(kept.status == entry.status) || kept.leaving != entry.leaving || kept.asks != asks || kept.asking != asking ||
      kept.backShadow != backShadow || kept.shadow != s.shadow || kept.fill != fill) {
    tk::WidgetRef card;
    // A leaving card can't ask any more, so it gets empty callbacks and a progress fixed at 0.
    if (entry.leaving)
      card = tk::make<_StatusCard>(entry.status, tk::kAlwaysDismissed(), false, [] {}, [] {});
    else
      card = tk::make<_StatusCard>(entry.status, asks ? _askProgress : tk::kAlwaysDismissed(), asking, [this, key] { _ask(key); },
                                   [this] { _unask(); });
    const auto shape = tavik::AppShape::all(kDeckCardRadius);
    kept = Placed{entry.status, entry.leaving, asks, asking, backShadow, s.shadow, fill,
                  tk::make<tk::CustomPaint>(std::make_shared<CardShadowPainter>(shape, deckShadowsOf(s.shadow, backShadow), true,
                                                                                tk::TextDirection::ltr),
                                            tk::make<tk::CustomPaint>(std::make_shared<DeckCardFill>(shape, fill), card))};
  }
  const tk::WidgetRef backing = kept.content;
  const LiveStatusPose& pose = entry.slot.pose;
  const bool leaning = !pose.isIdentity();
  // The raster lies inside the transform and so holds the card flat; a new pose moves the picture
  // without drawing the card again.
  tk::WidgetRef placed = tk::make<_LeaningRaster>(leaning, entry.status, backing);
  placed = tk::make<tk::Transform>(_transformOf(pose), placed);
  placed = tk::make<tk::Opacity>(std::clamp(pose.opacity, 0.0, 1.0), placed);
  // Cards behind the front one and leaving cards neither take input nor are read out.
  placed = tk::make<tk::IgnorePointer>(!front, tk::make<tk::ExcludeSemantics>(placed, !front));
  placed = tk::make<tk::RepaintBoundary>(placed);
  const QRectF r = widget().frontRect;
  // The key ties the card's state to its status when the paint order changes. All cards share
  // frontRect, and it is the pose that sets them apart.
  auto positioned = tk::make<tk::Positioned>(placed, tk::valueKey(id));
  positioned->left = r.left();
  positioned->top = r.top();
  positioned->width = r.width();
  positioned->height = r.height();
  return positioned;
}

tk::WidgetRef _LiveStatusDeckState::buildCards(tk::BuildContext& context) {
  std::vector<tk::WidgetRef> cards;
  const QList<LiveStatusLayoutEntry> entries = _model.paintOrder(_position->value(), _reflowProgress->value());
  for (const LiveStatusLayoutEntry& e : entries) cards.push_back(placeCard(context, e));
  // Cards no longer drawn give up their kept content.
  std::erase_if(_placed, [&](const auto& kept) {
    return std::none_of(entries.begin(), entries.end(), [&](const LiveStatusLayoutEntry& e) {
      return deckKeyText(LiveStatusExt::keyOf(e.status)) + (e.leaving ? QStringLiteral("~") : QString()) == kept.first;
    });
  });
  auto stack = tk::make<tk::Stack>(std::move(cards));
  stack->fit = tk::StackFit::expand;
  // Leaning cards and their shadows reach beyond the stack's bounds.
  stack->clipBehavior = tk::Clip::none;
  return stack;
}

tk::WidgetRef _LiveStatusDeckState::build(tk::BuildContext& context) {
  // Kept in a field because settleTo, _ask and _unask need it outside a build.
  _disabled = animationsDisabled(context);
  const QList<LiveStatus> list = widget().statuses ? *widget().statuses : _watches.watch(context, liveStatusesProvider);
  // Must come before the calls to isAsking, count and indexOf below, which would otherwise
  // describe the previous list.
  follow(list, _disabled);

  // _asking is left out because its progress goes to the card, which animates its band by itself.
  auto frames = tk::Listenable::merge({_position.get(), _reflow.get()});
  tk::WidgetRef cards = tk::make<tk::AnimatedBuilder>(frames, [this](tk::BuildContext& c, const tk::WidgetRef&) { return buildCards(c); });

  const bool asking = _model.isAsking();
  auto drag = tk::make<tk::GestureDetector>(cards);
  // Without handlers the detector claims no drags while a question is open.
  if (!asking) {
    drag->onVerticalDragStart = [this](const tk::DragStartDetails&) {
      // Otherwise a settle still running would go on writing the position against the finger.
      _position->stop();
      _model.startDrag();
    };
    drag->onVerticalDragUpdate = [this](const tk::DragUpdateDetails& d) {
      _position->setValue(_model.updateDrag(d.primaryDelta.value_or(d.delta.y())));
    };
    drag->onVerticalDragEnd = [this](const tk::DragEndDetails& d) { settleTo(_model.endDrag(d.primaryVelocity.value_or(0))); };
    // Ends like a drag with no speed, so a cancelled one doesn't leave the deck between two pages.
    drag->onVerticalDragCancel = [this] { settleTo(_model.endDrag(0)); };
  }
  auto wheel = tk::make<tk::Listener>(drag);
  wheel->onPointerSignal = [this](const tk::PointerEvent& e) { onPointerSignal(e); };

  auto focus = tk::make<tk::Focus>(wheel, &_focus);
  // Lets the arrow keys work as soon as the deck opens.
  focus->autofocus = true;
  focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return onKey(e); };

  tk::SemanticsProperties value;
  // Index 0 of three cards is read as position 1 of 3. A single card gets no position.
  if (_model.count() >= 2)
    value.value = AppLocalizations::of(context).liveStatusPosition(_model.indexOf(_model.page()) + 1, _model.count());
  auto semantics = tk::make<tk::Semantics>(value, focus);
  semantics->container = true;
  return semantics;
}

// ---- _LeaningRaster

std::unique_ptr<tk::StateBase> _LeaningRaster::createState() const { return std::make_unique<_LeaningRasterState>(); }

void _LeaningRasterState::initState() { _controller = std::make_shared<tk::SnapshotController>(widget().leaning); }

void _LeaningRasterState::didUpdateWidget(const tk::Widget& oldWidget) {
  const auto& old = static_cast<const _LeaningRaster&>(oldWidget);
  // Switching snapshots off drops the picture taken of the old status; the next line allows a new
  // one if the card still leans. Without this a leaning download card would go on showing its
  // earlier progress.
  if (!(old.status == widget().status)) _controller->setAllowSnapshotting(false);
  _controller->setAllowSnapshotting(widget().leaning);
}

tk::WidgetRef _LeaningRasterState::build(tk::BuildContext&) {
  // While the card leans, this shows a still picture, so animations inside it are seen moving only
  // once it lies flat.
  return tk::make<tk::SnapshotWidget>(_controller, widget().child, tk::SnapshotMode::permissive, false);
}

}  // namespace ov
