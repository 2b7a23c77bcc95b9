#pragma once
#include "app/tavik_ui/theme/theme_records.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/widget_state.h"

#include <QString>

namespace tavik {

// A colour in every state except disabled, where it is onSurface at 38 %.
ButtonStateColor _disabledOr(const ColorScheme& scheme, const QColor& color);

// The one push button under every kit button kind: resolves each visual property through the
// button's own style, the theme's style for its kind and the kind's defaults (first level that
// has a value wins; state colours are resolved against the current states) and hands the result
// to a press surface. Only the button kinds make it.
class _StyledButton final : public tk::StatefulWidget {
 public:
  _StyledButton(std::optional<ButtonStyle> style, std::optional<ButtonStyle> themeStyle, ButtonStyle defaultStyle,
                std::function<void()> onPressed, bool selected, QString tooltip, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), style(std::move(style)), themeStyle(std::move(themeStyle)),
        defaultStyle(std::move(defaultStyle)), onPressed(std::move(onPressed)), selected(selected),
        tooltip(std::move(tooltip)), child(std::move(child)) {}
  std::optional<ButtonStyle> style;
  std::optional<ButtonStyle> themeStyle;
  // Sets at least density, padding, tap target size, shape, press look, ring stand-off and the
  // minimum and maximum sizes; a missing one throws std::logic_error at build.
  ButtonStyle defaultStyle;
  std::function<void()> onPressed;  // absent: disabled
  bool selected = false;
  QString tooltip;  // empty: none
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _StyledButtonState final : public tk::State<_StyledButton> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const tk::WidgetStates& states() const { return _states.value(); }
  tk::WidgetStatesController& statesController() { return _states; }
  int builds = 0;

  // The three levels in order, for the resolvers.
  std::array<const ButtonStyle*, 3> levels() const;

 private:
  void syncStates();
  tk::WidgetStatesController _states;
  tk::ListenerId _listener = 0;
};

// The button's constraints: the minimum and maximum sizes, minima moved by the density, then
// tightened by a finite fixed size.
tk::BoxConstraints _buttonConstraintsOf(const VisualDensity& density, const QSizeF& minimum, const QSizeF& maximum,
                                        const std::optional<QSizeF>& fixedSize);
// The padding moved by the density: horizontal sides only ever grow, vertical ones take the
// adjustment; no side negative.
tk::EdgeInsetsGeometry _densityPadding(const tk::EdgeInsetsGeometry& padding, const VisualDensity& density);

}  // namespace tavik
