#pragma once
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <QColor>
#include <QString>

namespace tavik {

// Places its text child so that the band between the baseline and the cap height sits in the
// middle of the box (short tags look centred where a line box would sit low).
class _RenderCapCentered final : public tk::RenderShiftedBox {
 public:
  explicit _RenderCapCentered(double capHeight = 0) : _capHeight(capHeight) {}
  double capHeight() const { return _capHeight; }
  void setCapHeight(double v);
  QString debugName() const override { return QStringLiteral("_RenderCapCentered"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const tk::BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline() override;

 private:
  double shift(QSizeF size, double baseline) const { return (size.height() + _capHeight) / 2 - baseline; }
  double _capHeight;
};

class _CapCentered final : public tk::SingleChildRenderObjectWidget {
 public:
  _CapCentered(double fontSize, tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)), fontSize(fontSize) {}
  double fontSize;  // unscaled
  // The scaled font size times 0.7.
  double _capHeight(tk::BuildContext& context) const;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// The width of a chip label in the emphasized caption1 style.
double chipLabelWidth(tk::BuildContext& context, const QString& label);

// A removable keyword pill with a cross glyph, `section` tall.
class Chip final : public tk::StatelessWidget {
 public:
  Chip(QString label, std::function<void()> onPressed) : label(std::move(label)), onPressed(std::move(onPressed)) {}
  QString label;
  std::function<void()> onPressed;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A tiny coloured tag, pressable when given `onPressed`.
class TonalChip final : public tk::StatelessWidget {
 public:
  TonalChip(QString label, QColor background, QColor foreground, std::function<void()> onPressed = nullptr)
      : label(std::move(label)), background(background), foreground(foreground), onPressed(std::move(onPressed)) {}
  QString label;
  QColor background, foreground;
  std::function<void()> onPressed;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  // The width a chip of `label` takes: the label and 6 on each side.
  static double widthOf(tk::BuildContext& context, const QString& label);
};

// A tiny neutral tag for metadata.
class MetaChip final : public tk::StatelessWidget {
 public:
  explicit MetaChip(QString label) : label(std::move(label)) {}
  QString label;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
