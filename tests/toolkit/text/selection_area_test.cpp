/*
 * Three stacked paragraphs inside one selection area are driven with simulated pointer and key
 * input, and the text selected across them is compared with what reading order predicts. The
 * fixture builds the tree and turns a paragraph offset into a window point. The tests press or
 * drag at such points, pump the tester, then read the last reported text, the ranges held by the
 * paragraphs or an in-memory clipboard. Time is stepped by hand, because the gap between two
 * presses decides whether they count as a double press.
 */
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/rich_paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/selection_area.h"
#include "toolkit/widgets/text.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// UTF-8 strings on both sides let a failed comparison print readable text.
std::string u(const QString& s) { return s.toStdString(); }

const QString kFirst = QStringLiteral("The first paragraph");
const QString kSecond = QStringLiteral("A second one in between");
const QString kThird = QStringLiteral("And the last paragraph");

KeyEvent ctrl(int k) { return KeyEvent{KeyEvent::Type::down, k, Qt::ControlModifier, {}}; }

// Three paragraphs, 20 px apart, in one selection area at the top left.
class SelectionAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextStyle s;
    s.fontSize = 16;
    s.color = QColor(0, 0, 0);
    auto column = make<Column>(std::vector<WidgetRef>{
        make<Text>(kFirst, s, k1), make<SizedBox>(std::nullopt, 20.0), make<Text>(kSecond, s, k2),
        make<SizedBox>(std::nullopt, 20.0), make<Text>(kThird, s, k3)});
    column->crossAxisAlignment = CrossAxisAlignment::start;
    auto area = make<SelectionArea>(column);
    area->clipboard = &clipboard;
    area->onSelectionChanged = [this](const QString& t) { lastChange = t; };
    tester.pumpWidget(make<Align>(Alignment::topLeft(), make<Padding>(EdgeInsets::all(10), area)));
  }
  // The focus manager is shared through instance(), so focus goes back to the root scope before
  // another test runs.
  void TearDown() override { FocusManager::instance().rootScope().requestFocus(); }
  // `k` has to belong to a Text in the pumped tree: the lookup and the cast are both dereferenced
  // directly.
  RenderRichParagraph& paragraph(const KeyRef& k) {
    Element* e = tester.findByKey(k);
    return *dynamic_cast<RenderRichParagraph*>(e->renderObject());
  }
  // The window point at the caret before `offset` of a paragraph, mid-line.
  QPointF at(const KeyRef& k, int offset) {
    RenderRichParagraph& p = paragraph(k);
    const QRectF caret = p.textPainter().caretRect({offset});
    return p.localToGlobal(QPointF(caret.x(), caret.center().y()));
  }
  KeyRef k1 = valueKey("p1"), k2 = valueKey("p2"), k3 = valueKey("p3");
  MemoryClipboard clipboard;
  QString lastChange;
  // Declared last and so destroyed first: the tree holds a pointer to `clipboard` and a callback
  // that writes `lastChange`.
  ViewTester tester;
};

}  // namespace

TEST_F(SelectionAreaTest, DragAcrossParagraphsSelectsInReadingOrderAndCopies) {
  PointerTester pointer(tester);
  const int from = int(kFirst.indexOf(QStringLiteral("first"))), to = int(kThird.indexOf(QStringLiteral("last")));
  const QPointF a = at(k1, from), b = at(k3, to);
  // The second argument is the distance to travel, not the end point. The drag runs from offset 4
  // of the first paragraph to offset 8 of the third, giving (4, 19), (0, 23) and (0, 8).
  pointer.drag(a, b - a);
  tester.pump();
  EXPECT_EQ(paragraph(k1).selection(), std::make_pair(from, int(kFirst.size())));
  EXPECT_EQ(paragraph(k2).selection(), std::make_pair(0, int(kSecond.size())));
  EXPECT_EQ(paragraph(k3).selection(), std::make_pair(0, to));
  const QString expected = kFirst.mid(from) + "\n" + kSecond + "\n" + kThird.left(to);
  EXPECT_EQ(u(lastChange), u(expected));
  FocusManager::instance().handleKeyEvent(ctrl(Qt::Key_C));
  EXPECT_EQ(u(clipboard.text()), u(expected));

  // The middle paragraph paints the selection behind its glyphs.
  const QImage frame = tester.render();
  const QRectF mid(paragraph(k2).localToGlobal(QPointF()), paragraph(k2).size());
  int tinted = 0;
  // Samples a single row, 2 px below the paragraph's top edge. Black, white and grey have equal
  // red and blue and add nothing; a pixel counts once blue leads red by more than 40.
  for (int x = int(mid.left()); x < int(mid.right()); ++x) {
    const QColor c = frame.pixelColor(x, int(mid.top()) + 2);
    tinted += c.blue() > c.red() + 40;
  }
  EXPECT_GT(tinted, mid.width() / 2) << writeTestPng(frame, OV_TEST_BINARY_DIR, "selection").toStdString();

  // Dragging backwards from the end of the third to the gap above the second selects the
  // second and the start of the third, the other way round.
  tester.pump(500ms);
  const QPointF end = at(k3, int(kThird.size()));
  // The caret point is mid-line, so 18 px up passes the top of the line and lands in the 20 px
  // spacer. That point lies in no paragraph and has to resolve to the start of the second.
  const QPointF gap = at(k2, 0) - QPointF(0, 18);
  pointer.drag(end, gap - end);
  tester.pump();
  EXPECT_EQ(paragraph(k1).selection(), std::make_pair(0, 0));
  EXPECT_EQ(u(lastChange), u(kSecond + "\n" + kThird));
}

TEST_F(SelectionAreaTest, DoublePressSelectsAWordPressClearsAndCtrlASelectsAll) {
  PointerTester pointer(tester);
  const int word = int(kSecond.indexOf(QStringLiteral("second")));
  const QPointF p = at(k2, word + 2);
  pointer.tap(p);
  // 80 ms keeps the two taps within one double press; the 500 ms below keep the next tap apart
  // from them.
  tester.pump(80ms);
  pointer.tap(p);
  tester.pump();
  EXPECT_EQ(u(lastChange), "second");
  tester.pump(500ms);
  pointer.tap(at(k1, 2));
  tester.pump();
  // `lastChange` held "second", so an empty string here shows that clearing is reported through
  // the callback too.
  EXPECT_EQ(u(lastChange), "");
  EXPECT_EQ(FocusManager::instance().handleKeyEvent(ctrl(Qt::Key_C)), KeyEventResult::ignored)
      << "nothing selected, nothing copied";
  FocusManager::instance().handleKeyEvent(ctrl(Qt::Key_A));
  EXPECT_EQ(u(lastChange), u(kFirst + "\n" + kSecond + "\n" + kThird));
}

// Presses in order, each long after the one before (no double press unless asked); with Shift
// held a press moves the selection's extent and keeps where it started.
TEST_F(SelectionAreaTest, ShiftPressExtendsTheSelectionAcrossParagraphs) {
  const int first = int(kFirst.indexOf(QStringLiteral("first"))), last = int(kThird.indexOf(QStringLiteral("last")));
  const int second = int(kSecond.indexOf(QStringLiteral("second")));
  struct Step {
    const char* what;
    Qt::KeyboardModifiers modifiers;
    KeyRef paragraph;
    int offset;
    bool doublePress;
    QString expected;
  };
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  // Order matters: a step starts from the selection the one before it left. The start stays at
  // offset 4 of the first paragraph through the Shift steps, so a press at offset 0 gives "The ".
  // A Shift+double press on "last" at 9 rounds outward to 12, and one on "The" at 1 rounds back to
  // 0. The plain double press then moves the start to offset 2 of the second paragraph, where
  // "second" begins.
  const Step steps[] = {
      {"a press selects nothing", Qt::NoModifier, k1, first, false, ""},
      {"Shift+press in the third selects from the press", shift, k3, last, false,
       kFirst.mid(first) + "\n" + kSecond + "\n" + kThird.left(last)},
      {"Shift+press before the start reverses", shift, k1, 0, false, kFirst.left(first)},
      {"Shift+press in the second", shift, k2, 2, false, kFirst.mid(first) + "\n" + kSecond.left(2)},
      {"Shift+double press extends to the end of the word", shift, k3, last + 1, true,
       kFirst.mid(first) + "\n" + kSecond + "\n" + kThird.left(last + 4)},
      {"Shift+double press before the start extends to the word's start", shift, k1, 1, true, kFirst.left(first)},
      {"a double press selects a word", Qt::NoModifier, k2, second + 1, true, "second"},
      {"Shift+press extends the word's selection", shift, k3, 3, false, kSecond.mid(second) + "\n" + kThird.left(3)},
      {"Ctrl+press does not extend", Qt::ControlModifier, k3, 5, false, ""},
  };
  PointerTester pointer(tester);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    tester.pump(500ms);
    pointer.modifiers = s.modifiers;
    const QPointF p = at(s.paragraph, s.offset);
    pointer.tap(p);
    if (s.doublePress) {
      tester.pump(80ms);
      pointer.tap(p);
    }
    tester.pump();
    EXPECT_EQ(u(lastChange), u(s.expected));
  }

  // After select-all a Shift+press extends that selection, not one from the last press.
  tester.pump(500ms);
  pointer.modifiers = Qt::NoModifier;
  pointer.tap(at(k3, 5));
  FocusManager::instance().handleKeyEvent(ctrl(Qt::Key_A));
  tester.pump(500ms);
  pointer.modifiers = shift;
  // Select-all put the start at offset 0 of the first paragraph, so this press gives that
  // paragraph and "A sec". Extending from the earlier press would select from here to offset 5 of
  // the third instead.
  pointer.tap(at(k2, 5));
  tester.pump();
  EXPECT_EQ(u(lastChange), u(kFirst + "\n" + kSecond.left(5)));
}
