// The completion popup as laid out: its width from the texts within the space it is given (all
// of a narrow space), rows from the code font, a long label cut with its detail left out, and
// the least scroll that keeps the selection in view.

#include "app/common/ui/editor/completion_popup.h"

#include "app/common/editor/completion_popup_geometry.h"
#include "app/tavik_ui/measure/measure.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace std::chrono_literals;
namespace geometry = completion_popup;

class CompletionPopupTest : public ::testing::Test {
 protected:
  // Labels run key-0, key-1 and so on; a longLabel takes the place of the first one only.
  static tavik::CodeCompletion suggestions(int count, const QString& longLabel = {}) {
    tavik::CodeCompletion c;
    for (int i = 0; i < count; ++i)
      c.suggestions.append({i == 0 && !longLabel.isEmpty() ? longLabel : QStringLiteral("key-%1").arg(i), QStringLiteral("string"), {}});
    return c;
  }
  static tk::TextStyle code() {
    tk::TextStyle s;
    s.fontFamily = QStringLiteral("DejaVu Sans Mono");
    s.fontSize = 13;
    return s;
  }
  // Called again within a test, it puts widgets of the same types in the same place, so the
  // popup's state and scroll offset live on. The scroll test rests on that. The box only caps the
  // size at `space`; the popup may stay smaller.
  void show(tavik::CodeCompletion completion, std::optional<qsizetype> selected, QSizeF space) {
    auto popup = tk::make<EditorCompletionPopup>(std::move(completion), selected, [](qsizetype) {}, code());
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::ConstrainedBox>(
                                                                        tk::BoxConstraints::loose(space), popup)));
    tester.pump(16ms);
  }
  EditorCompletionPopupState& state() { return *tester.findState<EditorCompletionPopupState>(); }
  // Without a popup this is the invalid QSizeF, -1 by -1, which no width or height check here
  // accepts.
  QSizeF popupSize() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<EditorCompletionPopupState*>(x.stateBase()); });
    auto* box = e ? dynamic_cast<tk::RenderBox*>(e->findRenderObject()) : nullptr;
    return box ? box->size() : QSizeF();
  }
  // Looks at the text a widget holds, not at what is painted. A label cut on screen still counts
  // as shown, so a detail must be left out of the tree to be missed.
  bool shows(const QString& data) {
    return tester.find([&](tk::Element& e) {
      const auto* t = dynamic_cast<const tk::Text*>(&e.widget());
      return t && t->data == data;
    }) != nullptr;
  }
  tk::ViewTester tester{QSizeF(800, 600)};
};

TEST_F(CompletionPopupTest, TheCardFitsItsTextsOrTakesANarrowSpaceWhole) {
  show(suggestions(3), 0, QSizeF(600, 400));
  const double rowExtent = geometry::rowExtent(13);
  EXPECT_DOUBLE_EQ(rowExtent, 30);
  const QSizeF fitted = popupSize();
  EXPECT_GE(fitted.width(), geometry::kMinWidth);
  EXPECT_LT(fitted.width(), 400) << "as wide as its texts, not as the space";
  EXPECT_DOUBLE_EQ(fitted.height(), geometry::listHeight(3, rowExtent));
  EXPECT_TRUE(shows(QStringLiteral("string"))) << "the details fit";

  show(suggestions(3), 0, QSizeF(140, 400));
  EXPECT_DOUBLE_EQ(popupSize().width(), 140);
}

TEST_F(CompletionPopupTest, ALongLabelHidesItsDetail) {
  // Two hundred monospaced letters at size 13 need roughly 1560 pixels, far more than the 500
  // there are.
  show(suggestions(1, QString(200, u'x')), 0, QSizeF(500, 400));
  EXPECT_DOUBLE_EQ(popupSize().width(), 500);
  EXPECT_FALSE(shows(QStringLiteral("string")));
}

TEST_F(CompletionPopupTest, MovingTheSelectionScrollsTheLeast) {
  const QSizeF space(400, 100);  // three rows and a part
  show(suggestions(20), 0, space);
  const double rowExtent = geometry::rowExtent(13);
  auto offset = [&] { return state().scrollController()->offset(); };
  EXPECT_DOUBLE_EQ(offset(), 0);
  const double viewport = state().scrollController()->position().viewportDimension();
  show(suggestions(20), 5, space);
  tester.pump(16ms);
  // Row 5 begins at 5 * 30 = 150 and ends at 180, below a viewport no taller than 100, so the list
  // has to move.
  EXPECT_DOUBLE_EQ(offset(), geometry::revealOffset(5, rowExtent, 0, viewport));
  EXPECT_GT(offset(), 0);
  const double below = offset();
  show(suggestions(20), 5, space);
  tester.pump(16ms);
  EXPECT_DOUBLE_EQ(offset(), below) << "the same selection leaves the offset";
  show(suggestions(20), 1, space);
  tester.pump(16ms);
  // Row 1 begins at 30, above the current offset, so scrolling back stops at exactly one row.
  EXPECT_DOUBLE_EQ(offset(), rowExtent) << "above the first visible row: that row at the top";
}

}  // namespace
}  // namespace ov
