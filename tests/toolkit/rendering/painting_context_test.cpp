#include "toolkit/rendering/object.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// What a container's children are, in order: "P<n>" a picture layer of n recorded operations, "L" any
// other layer (with its own children in brackets).
std::string describe(const ContainerLayer& layer) {
  std::string out;
  for (const auto& c : layer.children()) {
    if (!out.empty()) out += ' ';
    if (auto* p = dynamic_cast<const PictureLayer*>(c.get())) {
      out += "P" + std::to_string(p->picture() ? p->picture()->opCount() : 0);
      EXPECT_EQ(p->parent(), &layer);
    } else if (auto* l = dynamic_cast<const ContainerLayer*>(c.get())) {
      out += "L[" + describe(*l) + "]";
    }
  }
  return out;
}

void draw(PaintingContext& context) { context.canvas().drawRect(QRectF(0, 0, 4, 4), Paint::ofColor(QColor(0, 0, 0))); }

}  // namespace

// Recordings end up among the layers added between them in paint order, each holding its
// drawings, however the recording ends: a layer added, a composited clip pushed, or the end.
TEST(PaintingContextTest, RecordingsKeepTheirPlaceAmongAddedLayers) {
  struct Case {
    const char* name;
    void (*paint)(PaintingContext&);
    const char* expected;
  };
  const Case cases[] = {
      {"nothing drawn", [](PaintingContext&) {}, ""},
      {"one recording", [](PaintingContext& c) { draw(c), draw(c); }, "P2"},
      {"layer between recordings",
       [](PaintingContext& c) {
         draw(c);
         c.addLayer(makePooledShared<OffsetLayer>());
         draw(c);
       },
       "P1 L[] P1"},
      {"layer first", [](PaintingContext& c) { c.addLayer(makePooledShared<OffsetLayer>()), draw(c); }, "L[] P1"},
      {"composited clip",
       [](PaintingContext& c) {
         draw(c);
         c.pushClipRect(true, QPointF(), QRectF(0, 0, 10, 10), [](PaintingContext& inner, QPointF) { draw(inner); });
         draw(c), draw(c);
       },
       "P1 L[P1] P2"},
      {"clip on the canvas",
       [](PaintingContext& c) {
         draw(c);
         c.pushClipRect(false, QPointF(), QRectF(0, 0, 10, 10), [](PaintingContext& inner, QPointF) { draw(inner); });
       },
       "P5"},  // drawing, save, clip, drawing, restore
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto root = makePooledShared<OffsetLayer>();
    {
      PaintingContext context(root.get(), QRectF(0, 0, 100, 100));
      k.paint(context);
    }
    EXPECT_EQ(describe(*root), k.expected);
  }
}
