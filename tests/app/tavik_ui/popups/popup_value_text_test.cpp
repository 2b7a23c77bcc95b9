// The value on a menu's trigger: a new value resizes the box and cross-fades the texts with a
// blur, on the manual clock.
#include "app/tavik_ui/popups/popup_value_text.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

class ValueTextFixture : public ::testing::Test {
 protected:
  void show(const char* value) {
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<tk::Align>(tk::Alignment::topLeft(),
                                                                              tk::make<PopupValueText>(QString::fromUtf8(value), key))));
  }
  double width() { return tester.renderBoxOf(key)->size().width(); }
  // The opacity and blur around the text `label`.
  std::pair<double, double> lookOf(const char* label) {
    tk::Element* e = tester.find([&](tk::Element& el) {
      auto* t = dynamic_cast<const tk::Text*>(&el.widget());
      return t && t->data == QString::fromUtf8(label);
    });
    EXPECT_TRUE(e) << label;
    double opacity = 1, blur = 0;
    for (tk::Element* p = e ? e->parent() : nullptr; p && p->widget().key != key; p = p->parent()) {
      if (auto* o = dynamic_cast<const tk::Opacity*>(&p->widget())) opacity *= o->opacity;
      if (auto* f = dynamic_cast<const tk::Filtered*>(&p->widget())) blur = std::max(blur, f->blurSigma);
    }
    return {opacity, blur};
  }
  tk::ViewTester tester{QSizeF(400, 100)};
  tk::KeyRef key = tk::valueKey("value");
};

TEST_F(ValueTextFixture, ANewValueResizesOver300msWhileTheTextsCrossFade) {
  show("All");
  tester.pumpAndSettle();
  const double narrow = width();
  show("Recently used");
  tester.pump();
  EXPECT_NEAR(width(), narrow, 0.5) << "starts at the old width";
  tester.pump(60ms);  // 20 %: the old text fading, the new one not yet showing
  const auto oldEarly = lookOf("All"), newEarly = lookOf("Recently used");
  EXPECT_GT(oldEarly.first, 0);
  EXPECT_LT(oldEarly.first, 1);
  EXPECT_GT(oldEarly.second, 0) << "blurred while it fades";
  EXPECT_EQ(newEarly.first, 0);
  const double mid = width();
  EXPECT_GT(mid, narrow);
  tester.pump(90ms);  // 50 %: the old text gone, the new one coming in blurred
  EXPECT_FALSE(tester.find([](tk::Element& el) {
    auto* t = dynamic_cast<const tk::Text*>(&el.widget());
    return t && t->data == QStringLiteral("All");
  }) && lookOf("All").first > 0);
  const auto newMid = lookOf("Recently used");
  EXPECT_GT(newMid.first, 0);
  EXPECT_LT(newMid.first, 1);
  EXPECT_GT(newMid.second, 0);
  EXPECT_GT(width(), mid);
  tester.pump(160ms);
  const auto done = lookOf("Recently used");
  EXPECT_EQ(done.first, 1);
  EXPECT_EQ(done.second, 0);
  tester.pumpAndSettle();
  const double wide = width();
  EXPECT_GT(wide, narrow + 20);
  // And back: the box shrinks to the short value.
  show("All");
  tester.pumpAndSettle();
  EXPECT_NEAR(width(), narrow, 0.5);
}

}  // namespace
}  // namespace tavik
