#pragma once
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/models/glyph.h"

namespace tavik {

// The kit's pressable card: an ink press surface one surface level above the one it lies on,
// with the kit's padding, minimum size and tap target adjusted by the theme's density.
class Card final : public tk::StatelessWidget {
 public:
  explicit Card(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  bool inert = false;
  // Arrow-right moves focus into a trailing action kept out of Tab traversal.
  bool entersActionOnRight = false;
  bool selected = false;
  bool accentSelected = false;
  std::optional<QColor> color;
  bool error = false;
  std::function<void()> onPressed;
  tk::WidgetRef child;
  std::optional<tk::EdgeInsets> padding;
  std::optional<double> radius;
  AppShape::Ref shape;
  tk::WidgetStatesController* statesController = nullptr;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Left and right grow by the positive horizontal adjustment, top and bottom by the vertical
  // one; never below zero.
  static tk::EdgeInsets paddingOf(tk::BuildContext& context, const tk::EdgeInsets& padding);
  // 64 by 40, moved by the density.
  static tk::BoxConstraints minimumOf(tk::BuildContext& context);
  // 48 plus the density adjustment with padded targets, else none.
  static QSizeF tapTargetOf(tk::BuildContext& context);
  // Arrow-right into a trailing action excluded from traversal.
  static tk::KeyEventResult enterActionOnRight(tk::FocusNode& node, const tk::KeyEvent& event);
};

// What a card header shows: a label with an optional glyph.
struct Info {
  QString label;
  std::optional<ov::Glyph> glyph;
  bool operator==(const Info&) const = default;
};

// The header row at the top of a settings card: the glyph and the label (one line, its whole
// text as a tooltip when cut), then the trailing action controls.
class InfoHeader final : public tk::StatelessWidget {
 public:
  InfoHeader(Info info, std::vector<tk::WidgetRef> actions = {}, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), info(std::move(info)), actions(std::move(actions)) {}
  Info info;
  std::vector<tk::WidgetRef> actions;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
