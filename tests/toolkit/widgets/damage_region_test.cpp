// Damage kept as separate areas: boxes that change far apart redraw only themselves, not all
// that lies between them, and a frame drawn from those areas gives the same pixels as
// compositing the whole window afresh.
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <utility>

using namespace tk;

namespace {

// How the boxes are drawn: as they are, each inside a translucent group of its own, each turned
// (kept as a snapshot drawn through the rotation), or the whole scene under one translucent
// group that every changed area cuts through.
enum class Wrap { none, translucentBoxes, turnedBoxes, translucentScene };

// Static bars under boxes of 60 x 40 at the given top-left corners; the boxes change colour
// with `version`.
WidgetRef scene(const std::vector<QPoint>& boxes, int version, Wrap wrap) {
  std::vector<WidgetRef> bars;
  for (int i = 0; i < 16; ++i) bars.push_back(make<Expanded>(ColoredBox(QColor::fromHsv(i * 23 % 360, 200, 120 + i * 8))));
  std::vector<WidgetRef> layers{make<Row>(bars)};
  for (size_t i = 0; i < boxes.size(); ++i) {
    WidgetRef content = make<RepaintBoundary>(
        ClipRRect(BorderRadius::circular(6), ColoredBox(QColor::fromHsv(int(i * 29 + version * 70) % 360, 180, 200))));
    if (wrap == Wrap::translucentBoxes) content = make<RepaintBoundary>(make<Opacity>(0.6, content));
    if (wrap == Wrap::turnedBoxes) content = Transform::rotate(0.3, content);
    auto box = make<Positioned>(content);
    box->left = boxes[i].x();
    box->top = boxes[i].y();
    box->width = 60;
    box->height = 40;
    layers.push_back(box);
  }
  auto stack = make<Stack>(layers);
  stack->fit = StackFit::expand;
  if (wrap == Wrap::translucentScene) return make<Opacity>(0.8, stack);
  return stack;
}

// Boxes in a grid, 45 px apart across and 30 down: more than a few, none near another.
std::vector<QPoint> grid(int columns, int rows) {
  std::vector<QPoint> out;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) out.push_back({10 + 105 * c, 10 + 70 * r});
  return out;
}

qint64 area(const QRegion& r) {
  qint64 a = 0;
  for (const QRect& x : r) a += qint64(x.width()) * x.height();
  return a;
}

struct Case {
  const char* name;
  std::vector<QPoint> boxes;
  qint64 maxArea;  // device pixels the frame may redraw
  Wrap wrap = Wrap::none;
  QSizeF view = QSizeF(640, 360);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DamageRegion : public ::testing::TestWithParam<Case> {};

TEST_P(DamageRegion, RedrawsOnlyTheChangedAreasAndMatchesAFullRepaint) {
  ViewTester tester(GetParam().view);
  tester.pumpWidget(scene(GetParam().boxes, 0, GetParam().wrap));
  tester.pumpWidget(scene(GetParam().boxes, 1, GetParam().wrap));
  const QRegion damage = tester.view().lastDamageRegion();
  ASSERT_FALSE(damage.isEmpty());
  EXPECT_LE(area(damage), GetParam().maxArea) << "bounding " << tester.view().lastDamage().width() << "x"
                                              << tester.view().lastDamage().height();
  EXPECT_EQ(tester.view().lastDamage(), damage.boundingRect());
  const QImage partial = tester.render().copy();
  QImage full(partial.size(), QImage::Format_ARGB32_Premultiplied);
  full.fill(Qt::transparent);
  QPainter p(&full);
  Compositor::composite(*tester.view().renderView().layer(), p, QRectF(full.rect()));
  p.end();
  EXPECT_EQ(partial, full);
}

// The frame's background, cleared under each damaged area, gives the raster engine's own fill of
// that colour, translucent colours included (premultiplied at 16 bits a channel, then rounded).
TEST(DamageRegion, ClearsToTheBackgroundAsTheRasterEngineFills) {
  for (const QColor background : {QColor(0, 0, 0, 0), QColor(255, 255, 255), QColor(30, 120, 200, 180),
                                  QColor(255, 128, 1, 1), QColor(7, 200, 99, 254), QColor(128, 128, 128, 128)}) {
    ViewTester tester(QSizeF(203, 97));
    tester.view().renderView().background = background;
    auto box = [](int version) {
      auto b = make<Positioned>(make<RepaintBoundary>(ColoredBox(QColor::fromHsv(version * 90, 180, 200, 120))));
      b->left = 31.5;
      b->top = 20;
      b->width = 37.25;
      b->height = 23;
      auto stack = make<Stack>(std::vector<WidgetRef>{b});
      stack->fit = StackFit::expand;
      return stack;
    };
    for (int version : {0, 1}) {
      tester.pumpWidget(box(version));
      const QImage frame = tester.render().copy();
      QImage full(frame.size(), QImage::Format_ARGB32_Premultiplied);
      QPainter p(&full);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(full.rect(), background);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      Compositor::composite(*tester.view().renderView().layer(), p, QRectF(full.rect()));
      p.end();
      EXPECT_EQ(frame, full) << background.name(QColor::HexArgb).toStdString() << " frame " << version;
    }
  }
}

// Counts its paints; fills its box.
class CountingPainter final : public CustomPainter {
 public:
  void paint(Canvas& canvas, QSizeF size) override {
    ++paints;
    canvas.drawRect(QRectF(QPointF(), size), Paint::ofColor(QColor(200, 30, 30)));
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }
  int paints = 0;
};

// Each build makes a path clip's clipper and a shader mask's callback anew: one that gives the
// same path or shader leaves what it covers as it was painted, one that gives another repaints.
TEST(DamageRegion, ClipsAndMasksRepaintOnlyWhenWhatTheyGiveChanges) {
  // The box is 100 x 100 at (10, 10); `edge` is 10 or 30 (px in from the box's sides).
  const QPoint between(60, 25);  // within an edge of 10, beyond one of 30
  struct Case {
    const char* name;
    std::function<WidgetRef(double edge, WidgetRef child)> wrap;
  } cases[] = {
      {"path clip",
       [](double edge, WidgetRef child) {
         return ClipPath(
             [edge](QSizeF s) {
               QPainterPath p;
               p.addEllipse(QRectF(QPointF(), s).adjusted(edge, edge, -edge, -edge));
               return p;
             },
             std::move(child));
       }},
      {"shader mask",
       [](double edge, WidgetRef child) {
         return make<ShaderMask>(
             [edge](const QRectF& r) {
               return Shader::linear(r.topLeft() + QPointF(0, edge - 1), r.topLeft() + QPointF(0, edge),
                                     {QColor(0, 0, 0, 0), QColor(0, 0, 0)});
             },
             std::move(child), BlendMode::dstIn);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester tester(QSizeF(120, 120));
    auto painter = std::make_shared<CountingPainter>();
    double edge = 10;
    StatefulBuilder::SetState rebuild;
    tester.pumpWidget(make<Center>(make<StatefulBuilder>([&](BuildContext&, const StatefulBuilder::SetState& set) -> WidgetRef {
      rebuild = set;
      return make<RepaintBoundary>(c.wrap(edge, make<CustomPaint>(painter, make<SizedBox>(100.0, 100.0))));
    })));
    const int first = painter->paints;
    ASSERT_GT(first, 0);
    EXPECT_EQ(qRed(tester.render().pixel(between)), 200);
    const int frames = tester.view().framesDrawn();
    rebuild([] {});
    tester.pump();
    ASSERT_GT(tester.view().framesDrawn(), frames);
    EXPECT_EQ(painter->paints, first) << "the same";
    EXPECT_TRUE(tester.view().lastDamageRegion().isEmpty()) << "nothing redrawn";
    rebuild([&] { edge = 30; });
    tester.pump();
    EXPECT_EQ(painter->paints, first + 1) << "another";
    EXPECT_EQ(qAlpha(tester.render().pixel(between)), 0);
    EXPECT_EQ(qRed(tester.render().pixel(60, 60)), 200);
  }
}

// A surface that lends its own image, as a window's backing store does; `lost` makes it forget
// the last frame (as a resized store does), `format` is the image's.
class LendingSurface final : public FrameSurface {
 public:
  Lent beginFrame(QSize devicePixels) override {
    if (image.size() != devicePixels || image.format() != format) {
      image = QImage(devicePixels, format);
      lost = true;
    }
    if (lost) image.fill(QColor(255, 0, 255));  // what a fresh store may hold
    ++begun;
    return {&image, !std::exchange(lost, false)};
  }
  void endFrame(bool used, const QRegion& changed) override {
    ++ended;
    lastUsed = used;
    lastChanged = changed;
  }
  QImage image;
  QImage::Format format = QImage::Format_ARGB32_Premultiplied;
  bool lost = false, lastUsed = false;
  int begun = 0, ended = 0;
  QRegion lastChanged;
};

// Frames composited into a lent image hold the pixels the view's own image would, redraw only
// their damage there, all of it once the image lost the last frame, and go back to the view's
// own image when the lent one does not fit.
TEST(DamageRegion, AFrameSurfaceHoldsTheFramesInPlaceOfTheViewsImage) {
  const std::vector<QPoint> boxes = grid(3, 2);
  // One view at a time: views share the scheduler, so a second one would take every frame too.
  ViewTester lending(QSizeF(320, 180));
  LendingSurface surface;
  lending.view().renderView().setFrameSurface(&surface);
  struct Step {
    const char* what;
    int version;
    bool lost;
    QImage::Format format;
    bool lent;
    bool whole;  // the frame redraws the whole view
  };
  constexpr auto kFits = QImage::Format_ARGB32_Premultiplied;
  const Step steps[] = {
      {"first frame", 0, false, kFits, true, true},
      {"boxes changed", 1, false, kFits, true, false},
      {"image lost", 2, true, kFits, true, true},
      {"image that does not fit", 3, false, QImage::Format_RGB32, false, true},
      {"fitting again", 4, false, kFits, true, true},
      {"boxes changed again", 5, false, kFits, true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    surface.lost = step.lost;
    surface.format = step.format;
    lending.pumpWidget(scene(boxes, step.version, Wrap::none));
    EXPECT_EQ(surface.begun, surface.ended);
    EXPECT_EQ(surface.lastUsed, step.lent);
    EXPECT_EQ(lending.view().renderView().lastFrameLent(), step.lent);
    EXPECT_EQ(lending.render().isNull(), step.lent) << "the view's own image is dropped while lent";
    const QImage shown = step.lent ? surface.image : lending.render();
    QImage full(QSize(320, 180), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    QPainter p(&full);
    Compositor::composite(*lending.view().renderView().layer(), p, QRectF(full.rect()));
    p.end();
    EXPECT_EQ(shown, full);
    const QRegion damage = lending.view().lastDamageRegion();
    if (step.whole)
      EXPECT_EQ(damage, QRegion(QRect(0, 0, 320, 180)));
    else
      EXPECT_LE(area(damage), qint64(boxes.size()) * 62 * 42) << "only the boxes";
    if (step.lent) EXPECT_EQ(surface.lastChanged, damage);
  }
  // Nothing damaged: no frame is begun.
  const int begun = surface.begun;
  lending.pump();
  EXPECT_EQ(surface.begun, begun);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DamageRegion,
    ::testing::Values(
        // Opposite corners: two boxes' worth, where one bounding rectangle is the whole view.
        Case{"opposite_corners", {{10, 10}, {570, 310}}, 2 * 62 * 42},
        // Overlapping boxes merge into one area covering both.
        Case{"overlapping", {{100, 100}, {130, 120}}, 90 * 60 + 2 * 62},
        // A dozen scattered boxes: more areas than are kept apart merge, yet far less than all.
        Case{"scattered", {{10, 10}, {200, 10}, {400, 10}, {570, 10}, {10, 160}, {200, 160}, {400, 160}, {570, 160},
                           {10, 310}, {200, 310}, {400, 310}, {570, 310}}, 640 * 360 / 2},
        // Thirty boxes apart: each redraws only itself, drawn as plain, grouped or turned
        // drawings, or cutting one group that spans them all.
        Case{"grid", grid(6, 5), 30 * 62 * 42},
        Case{"grid_translucent_boxes", grid(6, 5), 30 * 62 * 42, Wrap::translucentBoxes},
        Case{"grid_turned_boxes", grid(6, 5), 30 * 80 * 64, Wrap::turnedBoxes},
        Case{"grid_translucent_scene", grid(6, 5), 30 * 62 * 42, Wrap::translucentScene},
        // 323 boxes apart, more than are kept as separate areas: neighbours merge, the frame
        // still covers every change and no more than half the view.
        Case{"more_boxes_than_areas", grid(19, 17), 2000 * 1200 / 2, Wrap::none, QSizeF(2000, 1200)}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
