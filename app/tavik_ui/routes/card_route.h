#pragma once
#include "app/tavik_ui/routes/card_motion.h"
#include "app/tavik_ui/routes/drag_back.h"
#include "app/tavik_ui/routes/page_transition.h"
#include "toolkit/rendering/snapshot_box.h"
#include "toolkit/navigation/navigator.h"

#include <functional>
#include <optional>

namespace tavik {

class CardRouteMotion;

// A route that moves like a card. The route below reads these answers while this one covers it.
class CardRoute {
 public:
  virtual ~CardRoute() = default;
  // True when the route below is to recede (shrink toward its centre) while this one covers
  // it; false when it is to slide aside toward the start side.
  virtual bool recede() const { return false; }
  // Every card route hides what lies below it once in place.
  virtual bool cardOpaque() const { return true; }
  // The uncovering progress that bar items follow while the route below is lifted; only a
  // container route gives one.
  virtual std::optional<double> barItemsUncovering() const { return std::nullopt; }
  virtual CardRouteMotion& cardMotion() = 0;
};

// The card motion of one route, owned by it: pushed it springs in from the end side, popped it
// springs out keeping the running speed, covered by another card route it slides aside (or
// recedes) and is dimmed. It also decides when the page may be drawn from a snapshot and
// publishes the bar-item state the navigation chrome follows.
class CardRouteMotion {
 public:
  // Which terms of the snapshot rule apply (container routes use fewer).
  enum class SnapshotRule { full, withoutDragBack, coverAndCoveringOnly };
  struct Options {
    bool dragBackTerm = true;  // the route's drag back counts as moving
    SnapshotRule snapshotRule = SnapshotRule::full;
  };

  CardRouteMotion(tk::ModalRoute& route, CardRoute& card, Options options);
  CardRouteMotion(tk::ModalRoute& route, CardRoute& card) : CardRouteMotion(route, card, Options{}) {}
  virtual ~CardRouteMotion();
  CardRouteMotion(const CardRouteMotion&) = delete;
  CardRouteMotion& operator=(const CardRouteMotion&) = delete;

  // The published state.
  const ObservableBool& recedes() const { return _recedes; }
  const ObservableBool& coveredByOpaque() const { return _coveredByOpaque; }
  const ObservableDouble& coveringOverdrag() const { return _coveringOverdrag; }
  const tk::SnapshotControllerRef& motionSnapshot() const { return _motionSnapshot; }
  const std::shared_ptr<tk::ValueNotifier<BarItems>>& barItems() const { return _barItems; }
  // The next route while it is a card route (none once it has gone).
  CardRoute* nextCard() const;

  // Springs the route's controller to `target` (1 shown, 0 gone) on the push spring, from
  // `velocity` (values per second) or, without one, 9 times the remaining distance.
  virtual tk::TickerFuture settleTo(double target, std::optional<double> velocity = std::nullopt);
  virtual BarItems computeBarItems() const;
  BarItems updateBarItems();
  // Drops the motion snapshot and lets the snapshot rule decide again.
  void retakeSnapshot();
  // The sheet cover animation of the route (the sheet pushed over it moves with it), watched
  // for the snapshot rule; none when no sheet can cover it.
  void watchSheetCover(tk::AnimationRef<double> cover);

  // Route moments, called by the route around its base handling.
  void install();
  tk::TickerFuture didPush(const std::function<void()>& base);
  bool didPop(const std::function<bool()>& base);
  void didPopNext(tk::Route* next, const std::function<void()>& base);
  void didChangeNext(tk::Route* next, const std::function<void()>& base);
  void dispose();

  // The card transition around `page`, with this route's animations.
  tk::WidgetRef buildTransition(tk::BuildContext& context, tk::WidgetRef page, const tk::BorderRadius& radius,
                                QColor fill);
  // The card transition of a page whose own entrance is drawn elsewhere: always shown, moved
  // only by `secondaryAnimation`.
  tk::WidgetRef coveredTransition(tk::BuildContext& context, tk::AnimationRef<double> secondaryAnimation,
                                  tk::WidgetRef child);

  // Whether a route pushed above drives this route's secondary animation: only card routes do.
  static bool movesTogetherWith(const tk::Route* next) { return dynamic_cast<const CardRoute*>(next) != nullptr; }

 protected:
  tk::ModalRoute& route() const { return _route; }
  DragBackRoute* dragBack() const;
  // The lead (seconds) a settle gives its spring itself: two display frames, for a route whose
  // ticks get no lead from a ticker capture; 0 otherwise.
  double settleLead() const;
  bool gesture() const;
  void updateMotionSnapshot();

 private:
  tk::WidgetRef snapshotWhileMoving(tk::BuildContext& context, tk::WidgetRef page);
  void handleStatus();
  void syncCoveredByOpaque();
  void copyOverdrag();
  void unwatchNext();

  tk::ModalRoute& _route;
  CardRoute& _card;
  Options _options;
  ObservableBool _recedes = std::make_shared<tk::ValueNotifier<bool>>(false);
  ObservableBool _coveredByOpaque = std::make_shared<tk::ValueNotifier<bool>>(false);
  std::shared_ptr<tk::ValueNotifier<BarItems>> _barItems = std::make_shared<tk::ValueNotifier<BarItems>>();
  CardRoute* _nextCard = nullptr;
  std::weak_ptr<tk::Route> _next;  // _nextCard's route, which may be freed once it has left
  ObservableDouble _coveringOverdrag = std::make_shared<tk::ValueNotifier<double>>(0);
  ObservableDouble _nextOverdrag;
  tk::ListenerId _nextOverdragId = 0;
  tk::AnimationRef<double> _nextSecondary;
  tk::ListenerId _nextSecondaryId = 0;
  tk::ValueNotifier<bool>* _userGesture = nullptr;
  tk::ListenerId _userGestureId = 0;
  tk::SnapshotControllerRef _motionSnapshot = std::make_shared<tk::SnapshotController>(false);
  tk::AnimationRef<double> _sheetCover;
  tk::ListenerId _sheetCoverId = 0;
  bool _glass = false;
  bool _installed = false;
  tk::AnimationRef<double> _animation, _secondary;
  tk::ListenerId _aValue = 0, _aStatus = 0, _sValue = 0, _sStatus = 0, _recedesId = 0, _recedesBarsId = 0;
  ObservableDouble _stillOverdrag = std::make_shared<tk::ValueNotifier<double>>(0);
};

// Makes a page or modal route move like a card (see CardRouteMotion). The route's own motion
// replaces the base push and pop animations; the route below moves with it only when it is a
// card route itself.
template <class Base>
class CardRouteMixin : public Base, public CardRoute {
 public:
  template <class... A>
  explicit CardRouteMixin(A&&... args) : Base(std::forward<A>(args)...) {}

  CardRouteMotion& cardMotion() override { return *_motion; }
  void install() override {
    Base::install();
    _motion->install();
  }
  tk::TickerFuture didPush() override {
    return _motion->didPush([this] { Base::didPush(); });
  }
  bool didPop(const tk::RouteResult& result) override {
    return _motion->didPop([this, &result] { return Base::didPop(result); });
  }
  void didPopNext(tk::Route* next) override {
    _motion->didPopNext(next, [this, next] {
      Base::didPopNext(next);
      if (!CardRouteMotion::movesTogetherWith(next)) this->_secondary->setParent(tk::kAlwaysDismissed());
    });
  }
  void didChangeNext(tk::Route* next) override {
    _motion->didChangeNext(next, [this, next] {
      Base::didChangeNext(next);
      if (!CardRouteMotion::movesTogetherWith(next)) this->_secondary->setParent(tk::kAlwaysDismissed());
    });
  }
  void dispose() override {
    _motion->dispose();
    Base::dispose();
  }

 protected:
  // For route classes whose motion differs (other springs, bar items).
  void setMotion(std::unique_ptr<CardRouteMotion> motion) { _motion = std::move(motion); }

 private:
  std::unique_ptr<CardRouteMotion> _motion = std::make_unique<CardRouteMotion>(*this, *this);
};

}  // namespace tavik
