#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/view.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tk;

// A paragraph rebuilt with the settings it already has is not laid out again; any changed
// setting lays it out.
TEST(Paragraph, SettersMarkLayoutOnlyOnChange) {
  PipelineOwner pipeline;
  RenderView view;
  view.setConfiguration({QSizeF(400, 300), 1.0});
  view.prepareInitialFrame(pipeline);
  TextStyle style;
  style.fontSize = 14;
  RenderParagraph paragraph(QStringLiteral("alpha beta gamma"), style);
  view.setChild(&paragraph);
  auto flush = [&] {
    pipeline.flushLayout();
    pipeline.flushCompositingBits();
    pipeline.flushPaint();
  };
  auto dirty = [&] { return paragraph.needsLayout() || view.needsLayout(); };
  flush();
  ASSERT_FALSE(dirty());

  TextStyle bigger = style;
  bigger.fontSize = 20;
  struct Case {
    const char* what;
    std::function<void(RenderParagraph&)> same, changed;
  };
  const Case cases[] = {
      {"text", [](RenderParagraph& p) { p.setText(QStringLiteral("alpha beta gamma")); },
       [](RenderParagraph& p) { p.setText(QStringLiteral("delta")); }},
      {"style", [&](RenderParagraph& p) { p.setStyle(style); }, [&](RenderParagraph& p) { p.setStyle(bigger); }},
      {"align", [](RenderParagraph& p) { p.setTextAlign(TextAlign::start); },
       [](RenderParagraph& p) { p.setTextAlign(TextAlign::center); }},
      {"direction", [](RenderParagraph& p) { p.setTextDirection(TextDirection::ltr); },
       [](RenderParagraph& p) { p.setTextDirection(TextDirection::rtl); }},
      {"max lines", [](RenderParagraph& p) { p.setMaxLines(std::nullopt); }, [](RenderParagraph& p) { p.setMaxLines(1); }},
      {"overflow", [](RenderParagraph& p) { p.setOverflow(TextOverflow::clip); },
       [](RenderParagraph& p) { p.setOverflow(TextOverflow::ellipsis); }},
      {"soft wrap", [](RenderParagraph& p) { p.setSoftWrap(true); }, [](RenderParagraph& p) { p.setSoftWrap(false); }},
      {"text scale", [](RenderParagraph& p) { p.setTextScale(1.0); }, [](RenderParagraph& p) { p.setTextScale(1.5); }},
  };
  for (const Case& c : cases) {
    c.same(paragraph);
    EXPECT_FALSE(dirty()) << c.what;
    c.changed(paragraph);
    EXPECT_TRUE(dirty()) << c.what;
    flush();
    // Back to where it was, for the next case.
    paragraph.setText(QStringLiteral("alpha beta gamma"));
    paragraph.setStyle(style);
    paragraph.setTextAlign(TextAlign::start);
    paragraph.setTextDirection(TextDirection::ltr);
    paragraph.setMaxLines(std::nullopt);
    paragraph.setOverflow(TextOverflow::clip);
    paragraph.setSoftWrap(true);
    paragraph.setTextScale(1.0);
    flush();
  }
  view.setChild(nullptr);
}
