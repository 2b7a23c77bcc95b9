/*
 * Declares widgets whose child comes from a function: one called during layout with the
 * constraints, one called when a listenable fires and one called with a listenable's value. The
 * last is a template, so its state is defined here too: it copies the value at the start and again
 * inside setState at each notification, and build hands that copy to the builder. When the widget
 * brings another listenable, the state moves its listener and reads the value anew.
 */
#pragma once
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

namespace tk {

// Shares a listenable without owning it (the caller keeps it alive).
template <class T>
std::shared_ptr<T> borrowed(T* object) {
  // The aliasing constructor with an empty owner gives a pointer without a control block:
  // use_count is 0, nothing is deleted when the last copy goes, and a weak_ptr made from it is
  // expired at once.
  return std::shared_ptr<T>(std::shared_ptr<T>(), object);
}

// Builds its child during layout, from the incoming constraints.
class LayoutBuilder final : public RenderObjectWidget {
 public:
  using Builder = std::function<WidgetRef(BuildContext&, const BoxConstraints&)>;
  explicit LayoutBuilder(Builder builder, KeyRef key = nullptr) : RenderObjectWidget(std::move(key)), builder(std::move(builder)) {}
  Builder builder;
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
};

// Rebuilds whenever the listenable fires. `child` is built once and passed through.
class AnimatedBuilder final : public StatefulWidget {
 public:
  using Builder = std::function<WidgetRef(BuildContext&, const WidgetRef& child)>;
  AnimatedBuilder(std::shared_ptr<Listenable> animation, Builder builder, WidgetRef child = nullptr, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), animation(std::move(animation)), builder(std::move(builder)), child(std::move(child)) {}
  std::shared_ptr<Listenable> animation;
  Builder builder;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

using ListenableBuilder = AnimatedBuilder;

// Rebuilds with the new value whenever the value listenable changes.
template <class T>
class ValueListenableBuilder final : public StatefulWidget {
 public:
  using Builder = std::function<WidgetRef(BuildContext&, const T& value, const WidgetRef& child)>;
  ValueListenableBuilder(std::shared_ptr<ValueListenable<T>> listenable, Builder builder, WidgetRef child = nullptr,
                         KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), valueListenable(std::move(listenable)), builder(std::move(builder)), child(std::move(child)) {}
  std::shared_ptr<ValueListenable<T>> valueListenable;
  Builder builder;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

template <class T>
class ValueListenableBuilderState final : public State<ValueListenableBuilder<T>> {
 public:
  void initState() override {
    // The listenable is used without a null check here and in the other hooks, so it must be set,
    // unlike the animation of AnimatedBuilder.
    _value = this->widget().valueListenable->value();
    subscribe();
  }
  void didUpdateWidget(const Widget& old) override {
    const auto& o = static_cast<const ValueListenableBuilder<T>&>(old);
    if (o.valueListenable != this->widget().valueListenable) {
      o.valueListenable->removeListener(_id);
      // Assigned without setState, because the element's update rebuilds right after this hook.
      _value = this->widget().valueListenable->value();
      subscribe();
    }
  }
  void dispose() override { this->widget().valueListenable->removeListener(_id); }
  WidgetRef build(BuildContext& c) override { return this->widget().builder(c, _value, this->widget().child); }

 private:
  void subscribe() {
    _id = this->widget().valueListenable->addListener([this] {
      this->setState([this] { _value = this->widget().valueListenable->value(); });
    });
  }
  // Value-initialized until initState runs, so T must be default constructible as well as
  // assignable.
  T _value{};
  ListenerId _id = 0;
};

template <class T>
std::unique_ptr<StateBase> ValueListenableBuilder<T>::createState() const {
  return std::make_unique<ValueListenableBuilderState<T>>();
}

}  // namespace tk
