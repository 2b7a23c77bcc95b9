#pragma once

// The swatch panel of the primary colour section: the system swatch with its eyedropper badge,
// one swatch per palette colour (each with an Edit and Delete menu) and the add button, laid
// out in wrapping rows on a raised panel. Swatches are 44 square with a 32 circle; a selected
// one shows a ring and a check mark that come in over 200 ms.

#include <QColor>

#include <functional>
#include <optional>

#include "app/models/glyph.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

namespace ov {

namespace ThemeColorGlyphs {
const Glyph& palette();
const Glyph& eyedropper();
}  // namespace ThemeColorGlyphs

class _ColorSwatches final : public tk::StatelessWidget {
 public:
  _ColorSwatches(QList<std::optional<qint64>> values, std::optional<qint64> primaryColor, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), values(std::move(values)), primaryColor(primaryColor) {}
  QList<std::optional<qint64>> values;  // none (the system swatch) first, then the palette
  std::optional<qint64> primaryColor;
  QColor systemColor;  // the system swatch's: the system seed of the page's brightness
  std::function<void(std::optional<qint64>)> onSelect;
  std::function<void(qint64)> onEdit, onDelete;
  std::function<void()> onAdd;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static constexpr double kRadius = 24, kPadding = 10;
};

class _ColorSwatch final : public tk::StatefulWidget {
 public:
  _ColorSwatch(std::optional<qint64> color, QColor systemColor, bool selected, QString label, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), color(color), systemColor(systemColor), selected(selected),
        label(std::move(label)) {}
  std::optional<qint64> color;  // none: the system swatch
  QColor systemColor;           // what the system swatch shows
  bool selected;
  QString label;
  std::function<void()> onTap;
  std::function<void()> onEdit, onDelete;  // both none on the system swatch
  QColor shown() const;
  std::unique_ptr<tk::StateBase> createState() const override;
  static constexpr double kExtent = 44, kDiameter = 32, kRing = 2.5, kCheck = 18;
  static constexpr tk::Duration kChange = std::chrono::milliseconds(200);
};

class _ColorSwatchState final : public tk::State<_ColorSwatch> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  double selection() const { return _selection ? _selection->value() : 0; }

 private:
  tk::AnimationControllerRef _selection;  // 0 unselected .. 1 selected, linear over 200 ms
};

// The circle and, while selected, the ring, at `ring` opacity.
class _SwatchPainter final : public tk::CustomPainter {
 public:
  _SwatchPainter(QColor color, double ring) : color(color), ring(ring) {}
  QColor color;
  double ring;
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;
};

class _EyedropperBadge final : public tk::StatelessWidget {
 public:
  explicit _EyedropperBadge(double size = 20, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), size(size) {}
  double size;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class _AddColorButton final : public tk::StatelessWidget {
 public:
  explicit _AddColorButton(std::function<void()> onTap, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), onTap(std::move(onTap)) {}
  std::function<void()> onTap;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
