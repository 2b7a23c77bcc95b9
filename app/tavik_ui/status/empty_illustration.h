#pragma once
#include "app/models/glyph.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/rounded_polygon.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/component.h"

#include <memory>
#include <vector>

namespace tavik {

// What an illustration shows: a glyph on a soft shape, in the error colour for errors.
class Illustration {
 public:
  virtual ~Illustration() = default;
  virtual ov::Glyph glyph() const = 0;
  virtual bool isError() const = 0;
};
using IllustrationRef = std::shared_ptr<const Illustration>;

enum class IllustrationEntrance { spin, morph, orbit };
enum class IllustrationAccentKind { dot, ring, tile, plus, dash, wave };

// A small shape around the illustration: its offset from the centre and its size in units of
// the illustration's shorter side, its turn in radians.
struct IllustrationAccent {
  IllustrationAccentKind kind;
  QPointF offset;
  double size;
  double rotation;
};

// The eight accent layouts.
const std::vector<IllustrationAccent>& illustrationAccentLayout(int index);

// The pose of an illustration at entrance progress t (0..1).
struct IllustrationPose {
  double morph = 1, scale = 1, turn = 0;                         // the shape
  double opacity = 1, fill = 1, shift = 0, glyphScale = 1;        // the glyph
};
struct IllustrationAccentPose {
  double radial = 1, angle = 0, progress = 1, turn = 0;
};
IllustrationPose illustrationPoseAt(IllustrationEntrance entrance, double t);
IllustrationAccentPose illustrationAccentAt(IllustrationEntrance entrance, double t, int index, int count);

// The picture at the top of a null status: a soft shape in the illustration colour with the
// glyph on it and a few accents around, entering over 900 ms by one of three choreographies.
// Shape, entrance and accents are chosen at random when the view is created.
class EmptyIllustration final : public tk::StatefulWidget {
 public:
  EmptyIllustration(IllustrationRef illustration, double dimension, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), illustration(std::move(illustration)), dimension(dimension) {}
  IllustrationRef illustration;
  double dimension;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr tk::Duration kEntrance = std::chrono::milliseconds(900);
  // 160, or 120 in a window lower than 560 (a height that is not a number counts as tall).
  static double dimensionOf(tk::BuildContext& context);
};

class EmptyIllustrationState final : public tk::State<EmptyIllustration> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  IllustrationEntrance entrance = IllustrationEntrance::spin;
  int shapeIndex = 0;  // circle, 9-sided cookie, 12-sided cookie, rectangle
  int accentLayout = 0;
  std::shared_ptr<tk::AnimationController> controller;

 private:
  bool _started = false;
};

// Whether entrances are skipped here: animations disabled, or the page is still arriving.
bool skipsEntrance(tk::BuildContext& context);

}  // namespace tavik
