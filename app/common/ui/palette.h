#pragma once
// The colour picker of the custom-colour sheet: one control over a colour its caller holds, in
// three modes chosen by a segmented control: a grid of 120 swatches, a hue-and-lightness
// spectrum and three HSV sliders. Picks are written into the holder at once; changes made to
// the holder from outside are followed.

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Hue in degrees 0..360, saturation and value 0..1. The sliders keep these exactly, so a grey
// keeps its hue and black its saturation.
struct HsvColor {
  double hue = 0;
  double saturation = 0;
  double value = 0;
  QColor color() const;  // opaque
  static HsvColor of(const QColor& color);
  bool operator==(const HsvColor&) const = default;
};

enum class PaletteMode { grid, spectrum, sliders };

inline constexpr int kPaletteColumns = 12;
inline constexpr int kPaletteRows = 10;
using PaletteRows = std::array<std::array<QColor, kPaletteColumns>, kPaletteRows>;

// The swatches, made once: a row of greys from white to black, then nine rows of one tone each
// (darkest first) over twelve hues at the most colourful chroma each hue and tone allow.
const PaletteRows& paletteRows();
// The swatch a pick at `position` in an area of `size` lands on: (row, column), clamped.
std::pair<int, int> paletteCellAt(QPointF position, QSizeF size);
// The spectrum's colour at the fractions of its width and height: the hue across (below 360),
// full saturation, the lightness from white at the top to black at the bottom.
QColor spectrumColorAt(double fx, double fy);
// Where a colour sits on the spectrum, as fractions: its HSL hue and lightness.
QPointF spectrumPositionOf(const QColor& color);
// Seven fully saturated stops at the hues 0, 60, ..., 300, 0: the spectrum's (HSL) and the
// hue slider's (HSV).
const std::vector<QColor>& spectrumHueStops();
const std::vector<QColor>& sliderHueStops();

using ColorHolder = std::shared_ptr<tk::ValueNotifier<QColor>>;

class Palette final : public tk::StatefulWidget {
 public:
  explicit Palette(ColorHolder color, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), color(std::move(color)) {}
  ColorHolder color;  // the caller's: created, owned and disposed there
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PaletteState final : public tk::State<Palette> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  PaletteMode mode() const { return _mode; }
  const HsvColor& hsv() const { return _hsv; }

 private:
  void _listen();
  void _syncHsv();
  void _pick(const QColor& color);
  void _pickHsv(const HsvColor& hsv);
  PaletteMode _mode = PaletteMode::grid;
  HsvColor _hsv;
  ColorHolder _listening;
  tk::ListenerId _listener = 0;
};

}  // namespace ov
