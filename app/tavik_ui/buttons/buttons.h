#pragma once
#include "app/models/glyph.h"
#include "app/tavik_ui/buttons/styled_button.h"
#include "app/tavik_ui/theme/theme_data.h"

namespace tavik {

// A button showing one glyph; `filled` fills it with primary.
class IconButton final : public tk::StatelessWidget {
 public:
  IconButton(std::function<void()> onPressed, tk::WidgetRef icon, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), onPressed(std::move(onPressed)), icon(std::move(icon)) {}
  std::function<void()> onPressed;  // absent: disabled
  tk::WidgetRef icon;
  tk::WidgetRef selectedIcon;
  std::optional<bool> isSelected;
  QString tooltip;
  std::optional<double> iconSize;
  std::optional<tk::EdgeInsetsGeometry> padding;
  std::optional<ButtonStyle> style;  // wins over `iconSize` and `padding`
  bool filled = false;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The ambient glyph colour and size where they differ from the toolkit's defaults, under the
  // button theme's icon style.
  static ButtonStyle _themeStyleOf(tk::BuildContext& context);
  static ButtonStyle _defaultsOf(const ThemeData& theme, bool filled);
  // The distance from a card's edge to the glyph of an icon button at it: 10 up to a 40 tap
  // target, 14 at 48.
  static double edgeInsetOf(tk::BuildContext& context);
};

enum class LabelButtonKind { filled, outlined, text };

// A label button with an optional leading glyph; the kinds differ only in theme and defaults.
class _LabelButton : public tk::StatelessWidget {
 public:
  _LabelButton(LabelButtonKind kind, std::function<void()> onPressed, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), kind(kind), onPressed(std::move(onPressed)), child(std::move(child)) {}
  LabelButtonKind kind;
  tk::WidgetRef icon;
  std::function<void()> onPressed;  // absent: disabled
  std::optional<ButtonStyle> style;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static ButtonStyle _defaultsOf(tk::BuildContext& context, LabelButtonKind kind, bool hasIcon);
  // The gap between glyph and label: 8 at the normal text size, down to 4 at double.
  static double _iconGap(tk::BuildContext& context, const std::optional<ButtonStyle>& style);
};

class FilledButton final : public _LabelButton {
 public:
  FilledButton(std::function<void()> onPressed, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : _LabelButton(LabelButtonKind::filled, std::move(onPressed), std::move(child), std::move(key)) {}
};
class OutlinedButton final : public _LabelButton {
 public:
  OutlinedButton(std::function<void()> onPressed, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : _LabelButton(LabelButtonKind::outlined, std::move(onPressed), std::move(child), std::move(key)) {}
};
class TextButton final : public _LabelButton {
 public:
  TextButton(std::function<void()> onPressed, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : _LabelButton(LabelButtonKind::text, std::move(onPressed), std::move(child), std::move(key)) {}
};

// Paddings a, b, c by text scale t: a up to 1, toward b up to 2, toward c up to 3, then c.
tk::EdgeInsetsGeometry _scaledPadding(const tk::EdgeInsetsGeometry& a, const tk::EdgeInsetsGeometry& b,
                                      const tk::EdgeInsetsGeometry& c, double t);
tk::EdgeInsetsGeometry _filledPaddingOf(bool hasIcon, double t);
tk::EdgeInsetsGeometry _textPaddingOf(bool hasIcon, double t);

// The elastic press around a subtree (swelling only while `enabled`), and the hover report of a
// subtree to the nearest enclosing press.
tk::WidgetRef elasticPress(tk::WidgetRef child, bool enabled);
tk::WidgetRef elasticHover(tk::WidgetRef child);

// A button whose press feedback is the elastic swell instead of its own.
class ElasticButton final : public tk::StatelessWidget {
 public:
  explicit ElasticButton(tk::WidgetRef child, bool enabled = true) : enabled(enabled), child(std::move(child)) {}
  bool enabled;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Compact filled buttons for its subtree: padding 8 by 0, density (-2, -2), no tap target.
class MinFilledButtonTheme final : public tk::StatelessWidget {
 public:
  explicit MinFilledButtonTheme(tk::WidgetRef child) : child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A 48 by 48 cell with an icon button (a list row's edit action).
class DetailButton final : public tk::StatelessWidget {
 public:
  DetailButton(ov::Glyph glyph, QString tooltip, std::function<void()> onPressed)
      : glyph(std::move(glyph)), tooltip(std::move(tooltip)), onPressed(std::move(onPressed)) {}
  ov::Glyph glyph;
  QString tooltip;
  std::function<void()> onPressed;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A 48 by 48 cell with the forward chevron, mirrored in right-to-left text.
class DisclosureIndicator final : public tk::StatelessWidget {
 public:
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static const ov::Glyph& chevron();
};

}  // namespace tavik
