/*
 * Makes widgets whose look follows an animation. The scale, slide and size functions rebuild a
 * small wrapper on a tick and pass the same child through. The switcher keeps a list of entries,
 * each with its own controller; a replaced child runs its controller in reverse and is dropped
 * once dismissed. The size animator works in layout: a new child size starts a controller, whose
 * ticks ask for layout again, and the box takes interpolated sizes until it stops.
 */
#include "toolkit/widgets/transitions.h"

namespace tk {

WidgetRef ScaleTransition(AnimationRef<double> scale, WidgetRef child, Alignment alignment) {
  return make<AnimatedBuilder>(
      scale,
      [scale, alignment](BuildContext&, const WidgetRef& c) {
        const double s = scale->value();
        return make<Transform>(QTransform::fromScale(s, s), c, alignment);
      },
      std::move(child));
}

namespace {

// Moves its child by a fraction of the child's size at paint time (no relayout).
class RenderFractionalTranslation final : public RenderProxyBox {
 public:
  void setTranslation(QPointF t) {
    if (t == _t) return;
    _t = t;
    markNeedsPaint();
  }
  // A translation of (0.5, 0) on a box 200 wide gives 100 pixels. The size is read at each use, so
  // a resized child shifts in proportion without a new translation.
  QPointF offsetPx() const { return {_t.x() * size().width(), _t.y() * size().height()}; }
  void paint(PaintingContext& context, QPointF offset) override {
    if (_child) context.paintChild(*_child, offset + offsetPx());
  }
  // Shifts the whole test, the bounds check included, so the child is hit where it is painted even
  // when that lies outside this box's laid out area.
  bool hitTest(BoxHitTestResult& r, QPointF p) override {
    return r.addWithPaintOffset(offsetPx(), p, [this](BoxHitTestResult& rr, QPointF pp) { return RenderProxyBox::hitTest(rr, pp); });
  }
  void applyPaintTransform(const RenderObject&, QTransform& t) const override {
    const QPointF o = offsetPx();
    // In Qt's order the right factor applies last: first t, then this shift.
    t = t * QTransform::fromTranslate(o.x(), o.y());
  }

 private:
  QPointF _t;
};

}  // namespace

WidgetRef SlideTransition(AnimationRef<QPointF> position, WidgetRef child) {
  return make<AnimatedBuilder>(
      position,
      [position](BuildContext&, const WidgetRef& c) {
        const QPointF p = position->value();
        return make<RenderObjectBuilder<RenderFractionalTranslation>>(
            [p](RenderFractionalTranslation& r) { r.setTranslation(p); }, c);
      },
      std::move(child));
}

WidgetRef SizeTransition(AnimationRef<double> sizeFactor, WidgetRef child, Axis axis, double axisAlignment) {
  return make<AnimatedBuilder>(
      sizeFactor,
      [sizeFactor, axis, axisAlignment](BuildContext&, const WidgetRef& c) {
        // A curve may dip below 0, and a negative factor would ask for a negative size. Values
        // above 1 pass, so an overshoot makes the slot larger than the child.
        const double f = std::max(0.0, sizeFactor->value());
        // The factor shrinks the slot along the axis while the child keeps its full size. For a
        // child 80 high at 0.5 the slot is 40 high: an axisAlignment of 0 shows the child's
        // middle, from 20 to 60, and -1 its top 40. The other axis is pinned to its start.
        auto align = axis == Axis::vertical
                         ? make<Align>(Alignment{-1, axisAlignment}, c, std::nullopt, f)
                         : make<Align>(Alignment{axisAlignment, -1}, c, f, std::nullopt);
        return ClipRect(align);
      },
      std::move(child));
}

namespace {

// Entries are ordered oldest first. Only the last can be the current child; those before it are on
// their way out.
class AnimatedSwitcherState final : public State<AnimatedSwitcher> {
 public:
  void initState() override {
    // The first child starts at value 1, fully shown: there is nothing to fade from.
    if (widget().child) addEntry(widget().child, false);
  }
  void didUpdateWidget(const Widget&) override {
    const WidgetRef& next = widget().child;
    Entry* current = _entries.empty() ? nullptr : _entries.back().get();
    const bool same = current && current->widget && next && Widget::canUpdate(*current->widget, *next);
    if (same) {
      current->widget = next;
      return;
    }
    if (current && current->widget) {
      // Kept while it fades out. Without a reverse duration the reverse ends at once and drops
      // the entry, so nothing touches it afterwards.
      current->leaving = true;
      // Taken from the latest widget, as the controller was created with the value of an earlier
      // one.
      current->controller->reverseDuration = widget().reverseDuration;
      current->controller->reverse();
    }
    if (next) addEntry(next, true);
  }
  void dispose() override { _entries.clear(); }
  WidgetRef build(BuildContext&) override {
    std::vector<WidgetRef> previous;
    WidgetRef current;
    for (auto& e : _entries) {
      // Keyed by the entry, not the child, so a transition keeps its element when it moves from
      // current to previous, and two children with equal keys stay apart.
      WidgetRef t = make<KeyedSubtree>(transition(*e), std::make_shared<ObjectKey>(e.get()));
      // When the child was replaced by null, the last entry is leaving too. It then counts as
      // previous and `current` stays null, which a custom layoutBuilder must accept.
      if (e.get() == _entries.back().get() && !e->leaving)
        current = t;
      else
        previous.push_back(t);
    }
    if (widget().layoutBuilder) return widget().layoutBuilder(current, previous);
    std::vector<WidgetRef> children = previous;
    if (current) children.push_back(current);
    return make<Stack>(children, Alignment::center());
  }

 private:
  struct Entry {
    WidgetRef widget;
    AnimationControllerRef controller;
    AnimationRef<double> animation;
    bool leaving = false;
  };
  WidgetRef transition(const Entry& e) {
    if (widget().transitionBuilder) return widget().transitionBuilder(e.widget, e.animation);
    return make<FadeTransition>(e.animation, e.widget);
  }
  void addEntry(WidgetRef child, bool animate) {
    auto e = std::make_unique<Entry>();
    e->widget = std::move(child);
    e->controller = std::make_shared<AnimationController>(*this, widget().duration, widget().reverseDuration);
    e->animation = curved(e->controller, widget().switchInCurve, widget().switchOutCurve);
    Entry* raw = e.get();
    // The raw pointer survives growth of the list, because the vector moves the unique_ptrs and
    // not the entries they own. It also identifies the entry to erase, whose index may have
    // changed by then.
    e->controller->addStatusListener([this, raw](AnimationStatus s) {
      if (s != AnimationStatus::dismissed) return;
      // Drop the faded-out entry on the next build.
      setState([this, raw] {
        std::erase_if(_entries, [raw](const std::unique_ptr<Entry>& x) { return x.get() == raw; });
      });
    });
    if (animate)
      e->controller->forward();
    else
      e->controller->setValue(1.0);
    _entries.push_back(std::move(e));
  }
  std::vector<std::unique_ptr<Entry>> _entries;
};

// Animates its size between the child's old and new sizes.
class RenderAnimatedSize final : public RenderBoxWithChild {
 public:
  RenderAnimatedSize(TickerProvider& vsync, Duration duration, CurveRef curve)
      : _controller(vsync, duration), _curve(std::move(curve)) {
    _controller.addListener([this] { markNeedsLayout(); });
  }
  // A new duration or curve needs no relayout by itself. The alignment decides the child's offset,
  // which layout sets, while the clip matters only to paint.
  void configure(Duration duration, CurveRef curve, Alignment alignment, Clip clip) {
    _controller.duration = duration;
    _curve = std::move(curve);
    if (!(alignment == _alignment)) _alignment = alignment, markNeedsLayout();
    if (clip != _clip) _clip = clip, markNeedsPaint();
  }
  void paint(PaintingContext& context, QPointF offset) override {
    if (!_child) return;
    const QPointF o = offset + _child->parentDataAs<BoxParentData>()->offset;
    const bool overflow = _child->size().width() > size().width() || _child->size().height() > size().height();
    if (overflow && _clip != Clip::none) {
      setLayer(context.pushClipRect(needsCompositing(), offset, QRectF(QPointF(), size()),
                                    [this, o, offset](PaintingContext& c, QPointF off) {
                                      // The clip may hand back an origin other than `offset`, so
                                      // the child's place inside this box, o - offset, is added to
                                      // that new origin.
                                      c.paintChild(*_child, o - offset + off);
                                    },
                                    _clip, layer()));
    } else {
      context.paintChild(*_child, o);
    }
  }

 protected:
  void performLayout() override {
    const BoxConstraints& c = boxConstraints();
    if (!_child) {
      setSize(c.smallest());
      return;
    }
    _child->layoutBox(c.loosen(), true);
    const QSizeF target = _child->size();
    // The first child size is taken as it is; there is no earlier one to animate from.
    if (!_has) {
      _has = true;
      _from = _to = target;
    } else if (target != _to) {
      // Read before _to changes, since current() depends on it. Halfway from 100 to 200 on a
      // linear curve the box is 150, so a new target of 300 runs from 150 to 300 without a jump.
      _from = current();
      _to = target;
      _controller.forward(0.0);
    }
    setSize(c.constrain(current()));
    // The difference is negative while the child is larger than the box: centred, a box 150 wide
    // and a child 200 wide give an offset of -25, and paint clips the rest.
    _child->parentDataAs<BoxParentData>()->offset = _alignment.alongSize(size() - target);
  }
  bool hitTestChildren(BoxHitTestResult& r, QPointF p) override {
    if (!_child) return false;
    return r.addWithPaintOffset(_child->parentDataAs<BoxParentData>()->offset, p,
                                [this](BoxHitTestResult& rr, QPointF pp) { return _child->hitTest(rr, pp); });
  }

 private:
  QSizeF current() const {
    // At rest the target is the size, whatever value the controller stopped at.
    if (!_controller.isAnimating()) return _to;
    const double t = _curve ? _curve->transform(_controller.value()) : _controller.value();
    return lerpValue(_from, _to, t);
  }
  AnimationController _controller;
  CurveRef _curve;
  Alignment _alignment = Alignment::center();
  Clip _clip = Clip::hardEdge;
  QSizeF _from, _to;
  bool _has = false;
};

class AnimatedSizeBox final : public SingleChildRenderObjectWidget {
 public:
  // The base class is initialized first, so c->child is read before c is moved from. `config`
  // refers into `keep`, which must therefore be declared before it and live as long.
  AnimatedSizeBox(std::shared_ptr<const AnimatedSize> c, TickerProvider* vsync)
      : SingleChildRenderObjectWidget(c->child), keep(std::move(c)), config(*keep), vsync(vsync) {}
  std::shared_ptr<const AnimatedSize> keep;
  const AnimatedSize& config;
  TickerProvider* vsync;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    return createConfigured<RenderAnimatedSize>(*this, c, *vsync, config.duration, config.curve);
  }
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    static_cast<RenderAnimatedSize&>(r).configure(config.duration, config.curve, config.alignment, config.clipBehavior);
  }
};

class AnimatedSizeState final : public State<AnimatedSize> {
 public:
  // Passes itself as the ticker provider, so the render object's controller ticks through this
  // state.
  WidgetRef build(BuildContext&) override { return make<AnimatedSizeBox>(std::static_pointer_cast<const AnimatedSize>(widget().self()), this); }
};

}  // namespace

std::unique_ptr<StateBase> AnimatedSwitcher::createState() const { return std::make_unique<AnimatedSwitcherState>(); }
std::unique_ptr<StateBase> AnimatedSize::createState() const { return std::make_unique<AnimatedSizeState>(); }

}  // namespace tk
