#pragma once
// What surrounds a text input (hint, affixes, icons, error line, counter, fill and one border per
// state) and the decorator that draws it around the editable core.

#include "app/tavik_ui/shapes/input_border.h"
#include "app/tavik_ui/theme/theme_records.h"
#include "toolkit/foundation/time.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/rendering/box.h"
#include "toolkit/widgets/component.h"

#include <QColor>
#include <QString>
#include <optional>

namespace tavik {

// Every member optional. Any errorText, the empty string included, is the error state.
struct InputDecoration {
  tk::WidgetRef hint{};
  std::optional<QString> hintText{};
  std::optional<int> hintMaxLines{};
  std::optional<QString> errorText{};
  std::optional<int> errorMaxLines{};
  tk::WidgetRef counter{};
  std::optional<QString> counterText{};  // not shown when empty
  std::optional<tk::TextStyle> counterStyle{};
  std::optional<QString> prefixText{}, suffixText{};
  tk::WidgetRef prefixIcon{}, suffixIcon{};
  std::optional<tk::BoxConstraints> prefixIconConstraints{}, suffixIconConstraints{};
  std::optional<tk::BoxConstraints> constraints{};
  std::optional<tk::EdgeInsetsGeometry> contentPadding{};
  std::optional<bool> isDense{}, isCollapsed{}, filled{};
  std::optional<QColor> fillColor{}, hoverColor{};
  tk::InputBorderRef border{}, enabledBorder{}, disabledBorder{}, focusedBorder{}, errorBorder{}, focusedErrorBorder{};
  std::optional<bool> enabled{};

  // The members `copyWith` may replace; an absent one keeps the decoration's own.
  struct Changes {
    tk::InputBorderRef border{};
    std::optional<tk::EdgeInsetsGeometry> contentPadding{};
    std::optional<tk::TextStyle> counterStyle{};
    std::optional<QString> counterText{};
    tk::InputBorderRef disabledBorder{};
    std::optional<bool> enabled{};
    tk::InputBorderRef enabledBorder{}, errorBorder{};
    std::optional<QString> errorText{};
    std::optional<QColor> fillColor{};
    std::optional<bool> filled{};
    tk::InputBorderRef focusedBorder{}, focusedErrorBorder{};
    std::optional<int> hintMaxLines{};
    std::optional<QColor> hoverColor{};
    std::optional<bool> isCollapsed{}, isDense{};
    tk::WidgetRef suffixIcon{};
  };
  InputDecoration copyWith(const Changes& changes) const;
  // Padding, fill and borders from the theme where the decoration has none; dense and collapsed
  // stay the decoration's own, else false.
  InputDecoration applyDefaults(const InputDecorationThemeData& theme) const;

  bool isEnabled() const { return enabled.value_or(true); }
  bool hasError() const { return errorText.has_value(); }
};

// The data used when no decoration theme is above: a 1-pixel black side drawn inside a radius
// of 16, nothing else.
const InputDecorationThemeData& defaultInputDecorationTheme();
// The nearest decoration theme's data, else the default data.
InputDecorationThemeData inputDecorationThemeOf(tk::BuildContext& context);

// Publishes the kit's filled input look for its subtree, replacing the inherited decoration
// theme: no outline except a 2-pixel primary (error when in error) side while focused, a fill of
// the surface one level above the enclosing one, no hover tint.
class FilledInputTheme final : public tk::StatelessWidget {
 public:
  explicit FilledInputTheme(tk::WidgetRef child) : child(std::move(child)) {}
  std::optional<tk::BorderRadius> borderRadius;  // none: 16 on every corner
  std::optional<tk::EdgeInsets> contentPadding;  // none: the decorator chooses
  std::optional<QColor> fillColor;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // The data published under `fillColor` (the already resolved fill).
  static InputDecorationThemeData dataFor(const std::optional<tk::BorderRadius>& radius,
                                          const std::optional<tk::EdgeInsets>& contentPadding, QColor fillColor,
                                          const ColorScheme& scheme);
};

// The state a decorator is drawn in.
struct InputDecoratorState {
  bool enabled = true;
  bool focused = false;
  bool hovering = false;
  bool error = false;
  bool filled = false;
};

// The border a decorator draws for its state: a state border that is set is used as it stands;
// else the base border gets the state's side (colour by state, 2 wide when focused, drawn inside)
// when it is a kit outline with a side, stays as it is without a side, and draws nothing when it
// is another kind.
tk::InputBorderRef resolveInputBorder(const InputDecoration& applied, const InputDecoratorState& state,
                                      const ColorScheme& scheme);
// The padding used when the decoration sets none (directional: start, top, end, bottom).
tk::EdgeInsetsDirectional defaultContentPadding(const InputDecoration& applied, const tk::InputBorder& border);

// Draws the decoration around the editable core `child`: an animated container with fill, hover
// tint and border, the input row with icons, affixes and hint, and a line with the error text and
// counter below. Holds no value of its own; the field rebuilds it on focus, text and hover changes.
class InputDecorator final : public tk::StatelessWidget {
 public:
  InputDecorator(InputDecoration decoration, tk::WidgetRef child) : decoration(std::move(decoration)), child(std::move(child)) {}
  InputDecoration decoration;
  std::optional<tk::TextStyle> baseStyle;
  tk::TextAlign textAlign = tk::TextAlign::start;
  // -1 top, 0 centre, 1 bottom; none: centre under a kit outline, else top.
  std::optional<double> textAlignVertical;
  bool isFocused = false;
  bool isHovering = false;
  bool isEmpty = false;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kMinHeight = 48;
  static constexpr double kExtraInset = 4;
  // The border's, the affixes' and the error line's transitions; the hint's fade.
  static constexpr tk::Duration kStateDuration = std::chrono::milliseconds(167);
  static constexpr tk::Duration kHintFade = std::chrono::milliseconds(20);
};

}  // namespace tavik
