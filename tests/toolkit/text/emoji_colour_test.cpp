// Emoji in ordinary text widgets come out in colour, with nothing asked of the caller.
#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/selection_area.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

TextStyle darkText() {
  TextStyle s;
  s.fontSize = 24;
  s.color = QColor(20, 20, 20);
  return s;
}

// Pixels whose channels differ clearly: the dark text and the white ground are grey, and so is
// an emoji drawn as an outline through an ordinary font's fallback.
int colouredPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      const int hi = std::max({qRed(c), qGreen(c), qBlue(c)}), lo = std::min({qRed(c), qGreen(c), qBlue(c)});
      if (hi - lo > 60) ++n;
    }
  return n;
}

struct Case {
  const char* name;
  std::function<WidgetRef(TextEditingController&)> widget;
};

class EmojiColour : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    if (HasFailure()) writeTestPng(image, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("emoji_%1").arg(GetParam().name));
    FocusManager::instance().rootScope().requestFocus();
  }
  QImage image;
};

const QString kText = QStringLiteral("ok \U0001F600 \u2764\uFE0F \u2600\uFE0F");

TEST_P(EmojiColour, EmojiDrawInColour) {
  ASSERT_FALSE(defaultEmojiFamily().isEmpty()) << "no colour emoji font installed (fonts-noto-color-emoji)";
  TextEditingController controller(kText);
  ViewTester tester(QSizeF(400, 120));
  tester.pumpWidget(ColoredBox(QColor(255, 255, 255), make<Align>(Alignment::topLeft(),
                                                                 make<SizedBox>(380.0, 60.0, GetParam().widget(controller)))));
  image = tester.render().copy();
  // These three fall back to monochrome outlines in the base font (no coloured pixel at all);
  // in colour they hold several hundred.
  EXPECT_GT(colouredPixels(image), 300);
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, EmojiColour,
    ::testing::Values(Case{"text", [](TextEditingController&) { return make<Text>(kText, darkText()); }},
                      Case{"selectable_text",
                           [](TextEditingController&) { return make<SelectionArea>(make<Text>(kText, darkText())); }},
                      Case{"editable_text",
                           [](TextEditingController& c) { return make<EditableText>(&c, darkText()); }}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
