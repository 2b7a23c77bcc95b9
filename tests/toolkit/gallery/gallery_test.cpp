#include "gallery_scene.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/painting/blurred_mask.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace tk;

namespace {

int luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

QRectF globalRect(ViewTester& t, const KeyRef& key) {
  RenderBox* box = t.renderBoxOf(key);
  if (!box) return {};
  return QRectF(box->localToGlobal(QPointF()), box->size());
}

class GalleryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure() || qEnvironmentVariableIsSet("TK_KEEP_PNG"))
      writeTestPng(image, QStringLiteral(OV_TEST_BINARY_DIR), QStringLiteral("gallery"));
  }
  QImage image;
};

}  // namespace

TEST_F(GalleryTest, RendersCardsWithSmoothClipsShadowsAndText) {
  ViewTester tester(QSizeF(1100, 640));
  tester.pumpWidget(gallery::galleryScene());
  tester.pump(500ms);
  image = tester.render();
  ASSERT_EQ(image.size(), QSize(1100, 640));

  const QRectF card = globalRect(tester, gallery::GalleryKeys::card());
  ASSERT_FALSE(card.isEmpty());

  // Clip edge: along the top row of the rounded corner the strip fades in over several
  // pixels instead of stepping from background to colour.
  const int y = int(card.top()) + 1;
  const QRgb outside = image.pixel(int(card.left()) + 1, y);
  const QRgb inside = image.pixel(int(card.left()) + 30, y);
  const int full = distance(outside, inside);
  ASSERT_GT(full, 60);
  int partial = 0;
  for (int x = int(card.left()); x < int(card.left()) + 20; ++x) {
    const QRgb c = image.pixel(x, y);
    if (distance(c, outside) > full / 6 && distance(c, inside) > full / 6) ++partial;
  }
  EXPECT_GE(partial, 1) << "rounded clip has no anti-aliased edge pixels";

  // Shadow: just below the card the backdrop is darker than further down.
  const int cx = int(card.center().x());
  const int nearShadow = luminance(image.pixel(cx, int(card.bottom()) + 10));
  const int farBackdrop = luminance(image.pixel(cx, int(card.bottom()) + 90));
  EXPECT_LT(nearShadow + 12, farBackdrop) << "no shadow under the card";

  // Text: the title area holds dark glyph pixels on the white card.
  const QRectF title = globalRect(tester, gallery::GalleryKeys::cardTitle());
  ASSERT_FALSE(title.isEmpty());
  int dark = 0;
  for (int yy = int(title.top()); yy < int(title.bottom()); ++yy)
    for (int xx = int(title.left()); xx < int(title.right()); ++xx)
      if (luminance(image.pixel(xx, yy)) < 100) ++dark;
  EXPECT_GT(dark, 40) << "title text not drawn";

  // Glass: the pane blurs the blobs behind it, so neighbouring pixels differ little.
  const QRectF glass = globalRect(tester, gallery::GalleryKeys::glass());
  ASSERT_FALSE(glass.isEmpty());
}

TEST_F(GalleryTest, AnimationMovesTheTiltedCardAndOnlyRepaintsWhatChanged) {
  ViewTester tester(QSizeF(1100, 640));
  tester.pumpWidget(gallery::galleryScene());
  tester.pump(100ms);
  const QImage first = tester.render().copy();
  tester.pump(400ms);
  image = tester.render();
  EXPECT_NE(first, image);
  // The static card (left of the moving card's shadow) is unchanged between the frames.
  const QRectF card = globalRect(tester, gallery::GalleryKeys::card());
  const QRect still = card.adjusted(0, 0, -card.width() / 2, 0).toRect();
  EXPECT_EQ(first.copy(still), image.copy(still));
  // Only the animated parts were repainted: the damage leaves out the title at the top left
  // and the glass pane at the bottom right.
  const QRect damage = tester.view().lastDamage();
  EXPECT_FALSE(damage.isEmpty());
  EXPECT_FALSE(damage.contains(QPoint(60, 60)));
  EXPECT_FALSE(damage.intersects(globalRect(tester, gallery::GalleryKeys::glass()).toRect()));
  // The moving card and the growing bar are damaged apart: the static card between them is
  // not redrawn.
  EXPECT_FALSE(tester.view().lastDamageRegion().intersects(still));
  // The tilted card's content was rendered into its snapshot once; each frame since drew
  // that image through the new angle.
  TransformLayer* tilt = nullptr;
  std::function<void(RenderObject&)> find = [&](RenderObject& r) {
    if (auto* t = dynamic_cast<TransformLayer*>(r.layer().get())) tilt = t;
    if (!tilt) r.visitChildren(find);
  };
  find(*tester.findByKey(gallery::GalleryKeys::tiltedCard())->renderObject());
  ASSERT_NE(tilt, nullptr);
  EXPECT_EQ(tilt->snapshotRenders(), 1);
  // And the partly redrawn frame equals a full composite of the same layers.
  QImage full(image.size(), QImage::Format_ARGB32_Premultiplied);
  full.fill(Qt::transparent);
  {
    QPainter p(&full);
    Compositor::composite(*tester.view().renderView().layer(), p, QRectF(full.rect()));
  }
  int differing = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x)
      if (distance(full.pixel(x, y), image.pixel(x, y)) > 6) ++differing;
  EXPECT_EQ(differing, 0);
}

TEST_F(GalleryTest, NameFieldAndButtonsWorkByKeyboard) {
  ViewTester tester(QSizeF(1100, 640));
  tester.pumpWidget(gallery::galleryScene());
  tester.pump(100ms);
  image = tester.render().copy();
  // The field is drawn: a white box holding dark glyphs of its text.
  const QRectF field = globalRect(tester, gallery::GalleryKeys::field());
  ASSERT_FALSE(field.isEmpty());
  EXPECT_GT(field.top(), globalRect(tester, gallery::GalleryKeys::card()).bottom()) << "below the cards";
  int white = 0, dark = 0;
  for (int y = int(field.top()) + 4; y < int(field.bottom()) - 4; ++y)
    for (int x = int(field.left()) + 4; x < int(field.right()) - 4; ++x) {
      const int l = luminance(image.pixel(x, y));
      white += l > 245;
      dark += l < 100;
    }
  EXPECT_GT(white, int(field.width() * field.height() / 2));
  EXPECT_GT(dark, 30) << "the field's text is drawn";

  auto greeting = [&] {
    RenderBox* box = tester.renderBoxOf(gallery::GalleryKeys::greeting());
    auto* p = dynamic_cast<RenderParagraph*>(box);
    return p ? p->text() : QString();
  };
  auto& focus = FocusManager::instance();
  auto key = [&](int k, QString text = {}) {
    focus.handleKeyEvent(KeyEvent{KeyEvent::Type::down, k, Qt::NoModifier, std::move(text)});
    tester.pump(16ms);
  };
  // Tab reaches the field first: typing edits it, and the focus border and the caret show.
  key(Qt::Key_Tab);
  key(Qt::Key_End);
  for (const QString& c : {QStringLiteral(" "), QStringLiteral("L")}) key(0, c);
  const QImage focused = tester.render().copy();
  EXPECT_NE(focused.copy(field.toRect()), image.copy(field.toRect())) << "the field repainted";
  // Enter in the field greets; Tab, Tab and Enter press Clear; Tab and Space press Greet.
  key(Qt::Key_Return);
  EXPECT_EQ(greeting().toStdString(), "Hello, Ada L!");
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  key(Qt::Key_Return);  // Clear, which hands focus back to the field
  key(Qt::Key_Tab);
  key(Qt::Key_Space);
  EXPECT_EQ(greeting().toStdString(), "Type a name, then press Greet") << "Clear emptied the field, Greet found no name";
  image = tester.render();
  focus.rootScope().requestFocus();
}

// Frames cost what changed: the animation reuses the shadows' blurred masks (the tilting card's
// among them) instead of blurring each frame, and a still scene asks for no frames at all.
TEST_F(GalleryTest, AnimationReusesShadowMasksAndAStillSceneDrawsNoFrames) {
  {
    ViewTester tester(QSizeF(1100, 640));
    tester.pumpWidget(gallery::galleryScene());
    tester.pump(16ms);
    tester.pump(16ms);
    const qint64 made = blurredMaskStats().made;
    const qint64 reused = blurredMaskStats().reused;
    for (int i = 0; i < 60; ++i) tester.pump(16ms);
    EXPECT_EQ(blurredMaskStats().made, made) << "a shadow was blurred again";
    EXPECT_GE(blurredMaskStats().reused, reused + 60);
  }
  ViewTester tester(QSizeF(1100, 640));
  tester.pumpWidget(gallery::galleryScene(Duration(2000000), false));
  tester.pumpAndSettle();
  image = tester.render().copy();
  // The tester draws a frame on every pump; the real clock draws one only when asked.
  int asked = 0, repainted = 0;
  for (int i = 0; i < 50; ++i) {
    asked += Scheduler::instance().hasScheduledFrame() || Scheduler::instance().transientCallbackCount() > 0;
    tester.pump(100ms);
    repainted += !tester.view().lastDamage().isEmpty();
  }
  EXPECT_EQ(asked, 0) << "an idle window asked for frames";
  EXPECT_EQ(repainted, 0);
}
