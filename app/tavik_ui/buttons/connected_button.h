#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/component.h"

#include <QColor>
#include <QString>

namespace tavik {

// A row that paints the child last pressed above its neighbours (its swell then overlaps them).
class _RenderRaisedRow final : public tk::RenderFlex {
 public:
  using tk::RenderFlex::RenderFlex;
  tk::RenderBox* raised() const { return _raised; }
  void handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry& entry) override;
  void paint(tk::PaintingContext& context, QPointF offset) override;
  void removeChildRenderObject(tk::RenderObject* child) override;
  QString debugName() const override { return QStringLiteral("_RenderRaisedRow"); }

 private:
  tk::RenderBox* _raised = nullptr;
};

class _RaisedRow final : public tk::Flex {
 public:
  explicit _RaisedRow(std::vector<tk::WidgetRef> children) : tk::Flex(tk::Axis::horizontal, std::move(children)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
};

// A strip of adjacent buttons that read as one control: 3 apart, in the reading direction.
class ConnectedButtonGroup final : public tk::StatelessWidget {
 public:
  explicit ConnectedButtonGroup(std::vector<tk::WidgetRef> children,
                                tk::CrossAxisAlignment crossAxisAlignment = tk::CrossAxisAlignment::center)
      : crossAxisAlignment(crossAxisAlignment), children(std::move(children)) {}
  tk::CrossAxisAlignment crossAxisAlignment;
  std::vector<tk::WidgetRef> children;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// One button of a strip: outer corners at the strip's ends, inner ones at the joins; selected,
// it fills with primary and rounds every corner to the outer radius over 240 ms.
class ConnectedButton final : public tk::StatefulWidget {
 public:
  ConnectedButton(bool selected, bool isFirst, bool isLast, double outerRadius, double innerRadius, QColor colour,
                  std::function<void()> onPressed, QString label, std::function<tk::WidgetRef(QColor)> contentBuilder)
      : selected(selected), isFirst(isFirst), isLast(isLast), outerRadius(outerRadius), innerRadius(innerRadius),
        colour(colour), onPressed(std::move(onPressed)), label(std::move(label)), contentBuilder(std::move(contentBuilder)) {}
  bool selected, isFirst, isLast;
  double outerRadius, innerRadius;
  QColor colour;
  std::function<void()> onPressed;
  QString label;
  std::function<tk::WidgetRef(QColor)> contentBuilder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ConnectedButtonState final : public tk::State<ConnectedButton> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  // 0 at rest unselected to 1 selected.
  double selection() const { return _t->value(); }

 private:
  tk::AnimationControllerRef _t;
};

// A bar's button: radii 22 and 10 on the raised surface colour, the label emphasized.
tk::WidgetRef _barButton(tk::BuildContext& context, bool selected, bool isFirst, bool isLast, std::function<void()> onPressed,
                         const QString& label);

// One connected strip of labelled values, 44 high, with one selected.
template <class T>
class ConnectedButtonBar final : public tk::StatelessWidget {
 public:
  ConnectedButtonBar(std::vector<std::pair<T, QString>> segments, T value, std::function<void(const T&)> onChanged)
      : segments(std::move(segments)), value(std::move(value)), onChanged(std::move(onChanged)) {}
  std::vector<std::pair<T, QString>> segments;
  T value;
  std::function<void(const T&)> onChanged;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    std::vector<tk::WidgetRef> buttons;
    const int n = int(segments.size());
    for (int i = 0; i < n; ++i) {
      const auto& [v, label] = segments[size_t(i)];
      const bool selected = v == value;
      std::function<void()> press = [onChanged = onChanged, v = v, selected] {
        if (!selected && onChanged) onChanged(v);
      };
      buttons.push_back(tk::make<tk::Expanded>(_barButton(context, selected, i == 0, i == n - 1, press, label)));
    }
    return tk::make<tk::SizedBox>(std::nullopt, 44.0, tk::make<ConnectedButtonGroup>(buttons, tk::CrossAxisAlignment::stretch));
  }
};

}  // namespace tavik
