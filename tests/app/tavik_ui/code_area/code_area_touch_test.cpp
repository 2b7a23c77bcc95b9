// The code area by touch on a touch platform: a long press selects a word and shows both handles,
// a touch tap places the caret under its (invisible) handle, a mouse or a key takes them away;
// dragging a handle moves its end under the loupe, which goes on release; scrolling, folding and
// soft wrap move the handles with the text; a desktop theme shows neither; and a picture of the
// handles and the loupe over highlighted YAML in light and dark.

#include "code_area_fixture.h"

#include "../shapes/reference_image.h"

#include "app/tavik_ui/code_area/code_area.h"
#include "app/tavik_ui/text_loupe/text_loupe.h"
#include "app/tavik_ui/theme/theme_data.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text_selection_handles.h"
#include "toolkit/widgets/touch_selection_steps.h"
#include "toolkit/widgets/view_tester.h"
#include "app/common/ui/editor/editor_documents.h"

#include <map>

namespace tavik {
namespace {

using namespace std::chrono_literals;

const QString kProfileYaml = QStringLiteral(
    "mode: rule\nmixed-port: 7890\nproxies:\n  - name: relay\n    type: ss\nrules:\n  - MATCH,relay\n");

class CodeAreaTouchTest : public testing::CodeAreaTest {
 protected:
  ~CodeAreaTouchTest() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  // The area on a navigator's page, 30 in from the top left, in the theme of `platform`.
  void open(const QString& text, tk::TargetPlatform platform = tk::TargetPlatform::android, bool dark = false) {
    theme = ThemeData::create({.brightness = dark ? tk::Brightness::dark : tk::Brightness::light, .platform = platform});
    style.colors = dark ? CodeAreaColors::dark() : CodeAreaColors::light();
    style.fontFamily = QStringLiteral("DejaVu Sans Mono");
    controller = std::make_shared<CodeAreaController>(ov::editorDocument(text), CodeLanguage::yaml, measureCodeFont(style));
    auto area = tk::make<CodeArea>(controller, style);
    area->focusNode = &node;
    area->clipboard = &clipboard;
    area->magnifierConfiguration = textLoupeConfiguration();
    auto page = std::make_shared<tk::PageRoute>([area](tk::BuildContext&) -> tk::WidgetRef {
      auto placed = tk::make<tk::Padding>(tk::EdgeInsets::only(30, 30), tk::make<tk::SizedBox>(300.0, 200.0, area));
      return tk::make<tk::Align>(tk::Alignment::topLeft(), placed);
    });
    // A navigator keeps the routes it began with: the one of an earlier open goes first.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page})));
    tester.pumpAndSettle();
  }
  CodeAreaState& state() { return *tester.findState<CodeAreaState>(); }
  tk::RenderBox& box() { return *dynamic_cast<tk::RenderBox*>(state().context().findRenderObject()); }
  // The caret's box before a position, in window coordinates.
  QRectF caretAt(qsizetype position) {
    CodeLayout& layout = controller->layout();
    const double textLeft = layout.gutterWidth() + layout.metrics().charWidth;
    const QRectF local = layout.caretRect(position).translated(textLeft, -controller->scrollTop);
    return QRectF(box().localToGlobal(local.topLeft()), local.size());
  }
  QPointF at(qsizetype position) { return caretAt(position).center() + QPointF(0.5, 0); }
  qsizetype offset(qsizetype line, qsizetype column) { return controller->document().lineStart(line) + column; }
  void longPress(qsizetype position) { tk::touchLongPress(tester, finger, at(position)); }
  // A single tap: it counts once no second tap can come.
  void touchTap(qsizetype position) {
    tester.pump(tk::kDoubleTapTimeout + 100ms);
    finger.tap(at(position));
    tester.pump(tk::kDoubleTapTimeout + 100ms);
    tester.pumpAndSettle();
  }
  // The handles painted now, by type, in window coordinates.
  std::map<tk::TextSelectionHandleType, QRectF> handles() { return tk::shownSelectionHandles(tester); }
  bool anyHandleBuilt() {
    return tester.find([](tk::Element& x) { return dynamic_cast<const tk::TextSelectionHandle*>(&x.widget()); });
  }
  _TextLoupeState* loupe() const { return tester.findState<_TextLoupeState>(); }
  CodeSelection selection() const { return controller->editing().primary(); }
  double line() const { return controller->layout().metrics().lineHeight; }

  ThemeDataRef theme;
  tk::FocusNode node{QStringLiteral("area")};
  tk::MemoryClipboard clipboard;
  CodeAreaStyle style;
  std::shared_ptr<CodeAreaController> controller;
  // Last: the view is torn down before the node, clipboard and controller it was lent.
  tk::ViewTester tester{QSizeF(400, 300)};
  tk::PointerTester finger{tester, tk::PointerDeviceKind::touch};
  tk::PointerTester mouse{tester};
};

TEST_F(CodeAreaTouchTest, ALongPressSelectsAWordAndShowsBothHandles) {
  open(kProfileYaml);
  longPress(offset(1, 3));  // in "mixed"
  EXPECT_EQ(selection(), (CodeSelection{offset(1, 0), offset(1, 5)}));
  EXPECT_TRUE(node.hasFocus());
  EXPECT_TRUE(state().selectionHandlesShown());
  auto shown = handles();
  ASSERT_EQ(shown.size(), 2u);
  // The start's knob above the line, the end's below it, stems on the ends.
  const QPointF start = caretAt(offset(1, 0)).bottomLeft(), end = caretAt(offset(1, 5)).bottomLeft();
  EXPECT_EQ(shown[tk::TextSelectionHandleType::left], QRectF(start - QPointF(8.25, line() + 13.5), QSizeF(16.5, line() + 13.5)));
  EXPECT_EQ(shown[tk::TextSelectionHandleType::right], QRectF(end - QPointF(8.25, line()), QSizeF(16.5, line() + 13.5)));
  EXPECT_FALSE(loupe()) << "no loupe before a drag";

  // Off words a long press leaves the caret, whose handle draws nothing yet takes drags.
  longPress(offset(1, 11));  // after ": "
  EXPECT_EQ(selection(), (CodeSelection{offset(1, 11), offset(1, 11)}));
  shown = handles();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown.count(tk::TextSelectionHandleType::collapsed));
}

TEST_F(CodeAreaTouchTest, ATouchTapPlacesTheCaretAndAMouseOrAKeyTakesTheHandlesAway) {
  struct Case {
    const char* name;
    std::function<void()> act;
    qsizetype line, column;  // of the caret after
  };
  const Case cases[] = {
      {"mouse click", [this] { mouse.tap(at(offset(0, 2))); }, 0, 2},
      {"arrow key", [] { tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Left, {}, {}}); }, 1, 4},
      {"typing", [] { tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, 0, {}, QStringLiteral("x")}); }, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(kProfileYaml);
    touchTap(offset(1, 5));
    EXPECT_EQ(selection(), (CodeSelection{offset(1, 5), offset(1, 5)})) << "a touch tap places the caret";
    ASSERT_EQ(handles().size(), 1u);
    EXPECT_TRUE(handles().count(tk::TextSelectionHandleType::collapsed));
    c.act();
    tester.pumpAndSettle();
    EXPECT_EQ(selection(), (CodeSelection{offset(c.line, c.column), offset(c.line, c.column)}));
    EXPECT_FALSE(state().selectionHandlesShown());
    EXPECT_TRUE(handles().empty());
  }
}

TEST_F(CodeAreaTouchTest, ATouchDragScrollsAndATapOnAFoldMarkerFolds) {
  QString text = kProfileYaml;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("  - DOMAIN,host-%1.test,relay\n").arg(i);
  open(text);
  const QPointF from = at(offset(8, 4));
  finger.drag(from, QPointF(0, -5 * line()));
  tester.pumpAndSettle();
  EXPECT_GT(controller->scrollTop, 3 * line()) << "a finger's drag scrolls";
  EXPECT_EQ(selection(), (CodeSelection{0, 0})) << "and selects nothing";

  controller->scrollTop = 0;
  controller->changed();
  tester.pumpAndSettle();
  CodeLayout& layout = controller->layout();
  const QPointF marker = box().localToGlobal(QPointF(layout.gutterWidth() - layout.metrics().gutterPadding / 2, layout.lineTop(2) + line() / 2));
  tester.pump(tk::kDoubleTapTimeout + 100ms);
  finger.tap(marker);
  tester.pump(tk::kDoubleTapTimeout + 100ms);
  EXPECT_TRUE(controller->folds().isFolded(2));
}

TEST_F(CodeAreaTouchTest, DraggingTheEndHandleAcrossALineBreakExtendsTheSelectionUnderTheLoupe) {
  open(kProfileYaml);
  longPress(offset(1, 3));
  const QRectF right = handles()[tk::TextSelectionHandleType::right];
  const QPointF from = right.center();
  // To column 4 of the next line ("prox|ies").
  const QPointF by = caretAt(offset(2, 4)).bottomLeft() - caretAt(offset(1, 5)).bottomLeft();
  const QPointF grab = caretAt(offset(1, 5)).center() - from;  // the handle is held below its end
  tk::touchDragHeld(tester, finger, from, by, 8);
  EXPECT_EQ(selection(), (CodeSelection{offset(1, 0), offset(2, 4)})) << "the caret follows the dragged end";
  ASSERT_TRUE(loupe()) << "a TextLoupe while the drag lasts";
  EXPECT_TRUE(state().loupeController()->shown());
  tester.pump(500ms);
  tester.pump(500ms);
  EXPECT_NEAR(loupe()->x(), from.x() + by.x(), 0.5) << "the loupe follows the finger";
  EXPECT_NEAR(loupe()->rect().center().y(), caretAt(offset(2, 4)).center().y() - 75, 1.0) << "above the moved end";
  EXPECT_EQ(handles()[tk::TextSelectionHandleType::right].topLeft(), caretAt(offset(2, 4)).bottomLeft() - QPointF(8.25, line()));

  // The end never passes the start: the two stay a character apart.
  finger.moveTo(caretAt(offset(0, 0)).center() - grab);
  tester.pump(16ms);
  EXPECT_EQ(selection(), (CodeSelection{offset(1, 0), offset(1, 1)}));

  finger.up();
  tester.pumpAndSettle();
  EXPECT_FALSE(loupe()) << "released: shrunk and gone";
  EXPECT_FALSE(state().loupeController()->visible());
  EXPECT_EQ(handles().size(), 2u);
}

TEST_F(CodeAreaTouchTest, DraggingTheStartHandlePastTheViewScrollsToKeepTheCaretInSight) {
  QString text;
  for (int i = 0; i < 60; ++i) text += QStringLiteral("key-%1: value\n").arg(i);
  open(text);
  controller->scrollTop = 20 * line();
  controller->changed();
  tester.pumpAndSettle();
  longPress(offset(22, 9));  // "value"
  ASSERT_EQ(selection(), (CodeSelection{offset(22, 8), offset(22, 13)}));
  const QPointF from = handles()[tk::TextSelectionHandleType::left].center();
  tk::touchDragHeld(tester, finger, from, QPointF(0, -8 * line()), 4);  // above the area's top
  EXPECT_EQ(selection().anchor, offset(22, 13)) << "the other end stays";
  EXPECT_LT(controller->document().lineOf(selection().caret), 20) << "the start went above the first line shown";
  EXPECT_LE(controller->scrollTop, controller->layout().lineTop(controller->document().lineOf(selection().caret)))
      << "the view follows the caret";
  finger.up();
  tester.pumpAndSettle();
}

// Scrolling, folding and soft wrap move only the layout: the handles move with the text.
TEST_F(CodeAreaTouchTest, HandlesFollowTheTextWhenOnlyTheLayoutMoves) {
  const QString longLine = QStringLiteral("# ") + QString(50, u'x') + u'\n';
  open(longLine + kProfileYaml + kProfileYaml);
  longPress(offset(7, 5));  // "MATCH" on the first "rules" list
  ASSERT_EQ(handles().size(), 2u);
  const qsizetype word = offset(7, 4);
  auto leftTop = [this] { return handles()[tk::TextSelectionHandleType::left].top(); };
  const double before = leftTop();

  struct Step {
    const char* name;
    std::function<void()> act;
    std::function<double()> rows;  // the handle moves this many rows down from where it began
  };
  const Step steps[] = {
      {"scrolled a row", [this] { state().verticalController()->jumpTo(line()); }, [] { return -1.0; }},
      {"scrolled back", [this] { state().verticalController()->jumpTo(0); }, [] { return 0.0; }},
      {"proxies folded", [this] { ASSERT_TRUE(controller->folds().toggle(3)); controller->changed(); }, [] { return -2.0; }},
      {"unfolded", [this] { ASSERT_TRUE(controller->folds().toggle(3)); controller->changed(); }, [] { return 0.0; }},
      // The long first line now takes more rows.
      {"soft wrap", [this] { controller->softWrap = true; controller->changed(); },
       [this] { return double(controller->layout().rowsOf(0) - 1); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    tester.pump(16ms);
    tester.pump(16ms);
    EXPECT_NEAR(leftTop(), before + s.rows() * line(), 0.01);
    EXPECT_EQ(handles()[tk::TextSelectionHandleType::left].topLeft() + QPointF(8.25, line() + 13.5), caretAt(word).bottomLeft());
  }
  EXPECT_GT(controller->layout().rowsOf(0), 1) << "the first line wraps";
  // Folded away, an end shows no handle (the caret's end the controller keeps showing).
  controller->editing().setSelection({offset(4, 4), offset(6, 3)});
  controller->changed();
  tester.pump(16ms);
  ASSERT_EQ(handles().size(), 2u);
  ASSERT_TRUE(controller->folds().toggle(3));
  controller->changed();
  tester.pump(16ms);
  tester.pump(16ms);
  ASSERT_EQ(handles().size(), 1u);
  EXPECT_TRUE(handles().count(tk::TextSelectionHandleType::right));
}

TEST_F(CodeAreaTouchTest, ADesktopThemeNeverShowsHandlesNorALoupe) {
  for (const tk::TargetPlatform platform : {tk::TargetPlatform::windows, tk::TargetPlatform::linuxOS, tk::TargetPlatform::macOS}) {
    SCOPED_TRACE(int(platform));
    open(kProfileYaml, platform);
    longPress(offset(1, 3));
    touchTap(offset(0, 2));
    finger.drag(at(offset(1, 0)), QPointF(4 * controller->layout().metrics().charWidth, line()));
    tester.pumpAndSettle();
    EXPECT_FALSE(state().selectionHandlesShown());
    EXPECT_FALSE(anyHandleBuilt());
    EXPECT_FALSE(loupe());
    EXPECT_FALSE(tester.find([](tk::Element& x) { return dynamic_cast<const TextLoupe*>(&x.widget()); }));
  }
}

TEST_F(CodeAreaTouchTest, PicturesOfTheHandlesAndTheLoupeOverHighlightedYaml) {
  for (const bool dark : {false, true}) {
    open(kProfileYaml, tk::TargetPlatform::android, dark);
    longPress(offset(3, 5));  // "name"
    const QPointF from = handles()[tk::TextSelectionHandleType::right].center();
    const QPointF by = caretAt(offset(3, 11)).bottomLeft() - caretAt(offset(3, 8)).bottomLeft();
    tk::touchDragHeld(tester, finger, from, by, 4);
    tester.pump(500ms);
    tester.pump(500ms);
    ASSERT_TRUE(loupe());
    expectMatchesReference(tester.render(), dark ? "code_area_touch_dark" : "code_area_touch_light");
    finger.up();
    tester.pumpAndSettle();
  }
}

}  // namespace
}  // namespace tavik
