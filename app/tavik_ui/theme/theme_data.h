#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_records.h"
#include "toolkit/foundation/target_platform.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace tavik {

class ThemeData;
using ThemeDataRef = std::shared_ptr<const ThemeData>;

// The named arguments of a theme; absent ones take the defaults.
struct ThemeDataArgs {
  std::optional<tk::Brightness> brightness{};  // only picks the default scheme
  std::optional<ColorScheme> colorScheme{};
  std::optional<ColorScheme> elevatedColorScheme{};
  std::optional<QString> fontFamily{};
  std::optional<QStringList> fontFamilyFallback{};
  std::optional<tk::TargetPlatform> platform{};
  std::optional<QColor> scaffoldBackgroundColor{};
  std::optional<TapTargetSize> tapTargetSize{};
  std::optional<VisualDensity> visualDensity{};
};

// The kit's theme: one colour scheme and the few settings the kit's controls read. Shared by
// reference; a subtree is told of a new theme when it gets a different object.
class ThemeData final {
 public:
  using Args = ThemeDataArgs;

  // Defaults: the soft #6750A4 scheme of the brightness (light when none), Windows, the compact
  // density and shrink-wrapped targets on desktop platforms, the page surface colour.
  static ThemeDataRef create(const Args& args = {});

  ColorScheme colorScheme;
  tk::TargetPlatform platform = tk::TargetPlatform::windows;
  std::optional<QString> fontFamily;
  std::optional<QStringList> fontFamilyFallback;
  VisualDensity visualDensity;
  TapTargetSize tapTargetSize = TapTargetSize::shrinkWrap;
  QColor scaffoldBackgroundColor;
  std::optional<ColorScheme> elevatedColorScheme;

  // A new scheme without a new page colour derives the page colour again.
  ThemeDataRef copyWith(std::optional<ColorScheme> colorScheme = std::nullopt,
                        std::optional<QColor> scaffoldBackgroundColor = std::nullopt,
                        std::optional<VisualDensity> visualDensity = std::nullopt) const;

  // White on dark schemes, black at alpha 221 on light ones.
  IconThemeData iconTheme() const;
  // The base styles, made on first read: onSurface text in the theme's (or the platform's)
  // family. The fallback list is `effectiveFontFamilyFallback`.
  const tk::TextStyle& displayTextStyle() const;
  const tk::TextStyle& bodyTextStyle() const;
  // The theme's fallback list, else the platform's.
  QStringList effectiveFontFamilyFallback() const;

  // Light when (relative luminance + 0.05)² > 0.15.
  static tk::Brightness estimateBrightnessForColor(const QColor& color);

 private:
  tk::TextStyle _textStyle(bool display) const;
  mutable std::optional<tk::TextStyle> _display, _body;
};

// Hands a theme to its subtree, with the theme's icon theme around it.
class Theme final : public tk::StatelessWidget {
 public:
  Theme(ThemeDataRef data, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), data(std::move(data)), child(std::move(child)) {}
  ThemeDataRef data;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The nearest theme (the caller rebuilds when it changes); without one, the Windows default,
  // made once and then the same object on every call.
  static ThemeDataRef of(tk::BuildContext& context);
  static tk::Brightness brightnessOf(tk::BuildContext& context);
};

class _InheritedTheme final : public tk::InheritedWidget {
 public:
  _InheritedTheme(ThemeDataRef data, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), data(std::move(data)) {}
  ThemeDataRef data;
  // Only another object notifies, even when it is equal.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The same theme around another subtree (re-applied below a route or overlay).
  tk::WidgetRef wrap(tk::WidgetRef child) const;
};

class IconTheme final : public tk::InheritedWidget {
 public:
  IconTheme(IconThemeData data, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), data(data) {}
  IconThemeData data;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // Empty data when there is none.
  static IconThemeData of(tk::BuildContext& context);
};

class ButtonTheme final : public tk::InheritedWidget {
 public:
  ButtonTheme(ButtonThemeData data, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), data(std::move(data)) {}
  ButtonThemeData data;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The nearest data, else the empty record.
  static ButtonThemeData of(tk::BuildContext& context);
  // `data` merged over what `of` finds above, for the subtree.
  static tk::WidgetRef merge(tk::WidgetRef child, ButtonThemeData data);
};

class InputDecorationTheme final : public tk::InheritedWidget {
 public:
  InputDecorationTheme(InputDecorationThemeData data, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), data(std::move(data)) {}
  InputDecorationThemeData data;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static std::optional<InputDecorationThemeData> maybeOf(tk::BuildContext& context);
};

// Compact icon buttons for its subtree: padding 4 by 0, the compact glyph size, density
// (-2, -2), shrink-wrapped targets.
class MinIconButtonTheme final : public tk::StatelessWidget {
 public:
  explicit MinIconButtonTheme(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // 20 times the context's adaptive scale.
  static double _glyphSizeOf(tk::BuildContext& context);
  // The distance from a compact icon button's edge to its glyph (6 at text scale 1).
  static double edgeInsetOf(tk::BuildContext& context);
};

}  // namespace tavik
