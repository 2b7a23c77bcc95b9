// A target's icon from its icon text: inline raster and SVG data URLs drawn from their bytes
// (decoded once per text), a payload that does not decode or an empty text falling back to the
// monogram, and the placeholder without a fallback or a mark.

#include "app/common/ui/target_icon.h"

#include "app/common/icon_bytes_cache.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_image.h"
#include "toolkit/widgets/view_tester.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace ov {
namespace {

QString pngDataUrl(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(0, 128, 255));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

const QString kSvgUrl = QStringLiteral("data:image/svg+xml;base64,") +
                        QString::fromLatin1(QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)").toBase64());

class TargetIconTest : public ::testing::Test {
 protected:
  void show(tk::WidgetRef icon) {
    tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create({}), tk::make<tk::Align>(tk::Alignment::topLeft(), icon)));
  }
  template <class W>
  size_t count() {
    return tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(W); }).size();
  }
  QString markShown() {
    tk::Element* e = tester.findWidget<tavik::EmojiText>();
    return e ? static_cast<const tavik::EmojiText&>(e->widget()).text : QString();
  }
  tk::ViewTester tester{QSizeF(200, 100)};
};

TEST_F(TargetIconTest, EachKindOfIconTextShowsWhatItCan) {
  struct Case {
    const char* what;
    QString icon;
    bool withFallback;
    bool image;        // a picture from bytes
    QString mark;      // the monogram shown instead, when not empty
    bool placeholder;  // the neutral picture
  };
  const Case cases[] = {
      {"an inline PNG", pngDataUrl(QSize(500, 300)), true, true, {}, false},
      {"an inline SVG", kSvgUrl, true, true, {}, false},
      {"an inline PNG with nothing after its marker", QStringLiteral("data:image/png;base64,"), true, false, QStringLiteral("H"), false},
      {"an empty text", QString(), true, false, QStringLiteral("H"), false},
      {"an empty text and no fallback", QString(), false, false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(tk::make<CommonTargetIcon>(c.icon, c.withFallback ? tk::make<GroupMonogram>(QStringLiteral("  -hk")) : nullptr));
    EXPECT_EQ(count<tk::RawImage>() > 0, c.image);
    EXPECT_EQ(markShown(), c.mark);
    EXPECT_EQ(count<ImagePlaceholder>() > 0, c.placeholder);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(TargetIconTest, AnInlineTextIsDecodedOnceAndABadPayloadIsRemembered) {
  const QString icon = pngDataUrl(QSize(20, 20));
  decodedIconBytes().remove(icon);
  const std::optional<QByteArray> first = inlineIconBytes(icon);
  ASSERT_TRUE(first && !first->isEmpty());
  EXPECT_TRUE(decodedIconBytes().contains(icon));
  const std::optional<QByteArray> again = inlineIconBytes(icon);
  EXPECT_EQ(again->constData(), first->constData()) << "the cached bytes, not a second decode";

  const QString bad = QStringLiteral("data:image/png;base64,@@@");
  EXPECT_EQ(inlineIconBytes(bad), QByteArray());
  EXPECT_EQ(decodedIconBytes().get(bad), QByteArray()) << "known to have no bytes";
  EXPECT_EQ(inlineIconBytes(QStringLiteral("https://127.0.0.1/icon.png")), std::nullopt);
}

TEST_F(TargetIconTest, AWidePngDecodesWithinFortyEightPixels) {
  show(tk::make<CommonTargetIcon>(pngDataUrl(QSize(500, 300))));
  tk::Element* e = tester.findWidget<tk::RawImage>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<const tk::RawImage&>(e->widget()).image.size(), QSize(48, 29));
}

TEST_F(TargetIconTest, ANameWithoutAMarkShowsThePlaceholder) {
  show(tk::make<GroupMonogram>(QString()));
  EXPECT_EQ(count<ImagePlaceholder>(), 1u);
  show(tk::make<GroupMonogram>(QStringLiteral("\U0001F1EF\U0001F1F5")));
  EXPECT_EQ(markShown(), QStringLiteral("\U0001F1EF\U0001F1F5")) << "a flag stays whole";
}

}  // namespace
}  // namespace ov
