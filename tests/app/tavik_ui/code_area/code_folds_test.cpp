// Fold ranges by indentation and brackets, folding that hides lines from the layout, edits that
// move or open folds, carets and find opening what hides them, and the native analysis of a
// large document asked once the edits pause.

#include "code_area_fixture.h"

#include "app/common/clock.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_folds.h"
#include "app/common/ui/editor/editor_documents.h"

namespace tavik {
namespace {

using namespace std::chrono_literals;
using L = CodeLanguage;

TEST(FoldRanges, ByIndentationAndBrackets) {
  struct Case {
    const char* name;
    L language;
    QStringList lines;
    QList<CodeFoldRange> expected;
  };
  const Case cases[] = {
      {"nested keys", L::yaml, {"a:", "  b:", "    c: 1", "  d: 2", "e: 3"}, {{0, 3}, {1, 2}}},
      {"trailing blank lines stay out", L::yaml, {"a:", "  b: 1", "", "", "c: 2"}, {{0, 1}}},
      {"a blank line inside does not end it", L::yaml, {"a:", "  b: 1", "", "  c: 2"}, {{0, 3}}},
      {"sequence items at the key's indent", L::yaml, {"rules:", "- A,x", "- B,y", "dns:", "  on: 1"}, {{0, 2}, {3, 4}}},
      {"items with bodies", L::yaml, {"proxies:", "  - name: a", "    type: ss", "  - name: b", "    type: vm"},
       {{0, 4}, {1, 2}, {3, 4}}},
      {"a list item is no key", L::yaml, {"- a:", "- b"}, {}},
      {"flow brackets in YAML", L::yaml, {"x: [", "1,", "2]", "y: 1"}, {{0, 2}}},
      {"a bracket in a comment or quote", L::yaml, {"a: '['  # {", "b: 1", "c: ]"}, {}},
      {"tabs count to the stop", L::plain, {"a", "\tb", "  c", "d"}, {{0, 2}}},
      {"single lines fold nothing", L::plain, {"a", "b", "c"}, {}},
      {"JSON objects and arrays", L::json, {"{", "\"a\": [", "1", "],", "\"b\": \"{\"", "}"}, {{0, 5}, {1, 3}}},
      {"script blocks, strings and comments", L::javaScript,
       {"function f() {", "  // }", "  const s = '}';", "  /* {", "  */ return `a", "}`;", "}"}, {{0, 6}}},
      {"the longer region wins on a line", L::javaScript, {"f({", "  a: 1", "}, x,", "y)"}, {{0, 3}}},
      {"unclosed and stray brackets", L::javaScript, {"{", "a", "]", ")"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(foldRanges(c.lines, c.language, 2), c.expected) << c.name;
}

class CodeFoldsTest : public testing::CodeAreaTest {
 protected:
  void open(const QString& text, L language = L::yaml) {
    controller = std::make_shared<CodeAreaController>(ov::editorDocument(text), language, CodeMetrics{}, &clock);
  }
  CodeFolds& folds() { return controller->folds(); }
  CodeLayout& layout() { return controller->layout(); }
  QList<qsizetype> hidden() {
    QList<qsizetype> out;
    for (qsizetype i = 0; i < controller->document().lineCount(); ++i)
      if (layout().isHidden(i)) out << i;
    return out;
  }
  ov::FakeClock clock;
  std::shared_ptr<CodeAreaController> controller;
};

constexpr auto kYaml = "a:\n  b:\n    c: 1\n  d: 2\ne: 3\nf:\n  g: 4";

TEST_F(CodeFoldsTest, FoldingHidesTheBodyFromTheLayout) {
  open(QString::fromLatin1(kYaml));
  EXPECT_EQ(layout().totalRows(), 7);
  EXPECT_FALSE(folds().fold(2));  // no region starts there
  ASSERT_TRUE(folds().fold(1));
  EXPECT_EQ(hidden(), (QList<qsizetype>{2}));
  ASSERT_TRUE(folds().fold(0));
  EXPECT_EQ(hidden(), (QList<qsizetype>{1, 2, 3}));
  EXPECT_EQ(layout().totalRows(), 4);
  // Line 4 ("e: 3") stands in the second row; no point lands on a hidden line.
  const double h = layout().metrics().lineHeight;
  EXPECT_EQ(layout().lineTop(4), h);
  EXPECT_EQ(layout().lineAt(h * 1.5), 4);
  EXPECT_EQ(layout().lineAt(h * 0.5), 0);
  EXPECT_EQ(layout().visibleLines(0, 2 * h), (std::pair<qsizetype, qsizetype>{0, 5}));
  // Opening the outer region keeps the inner one folded.
  folds().unfold(0);
  EXPECT_EQ(hidden(), (QList<qsizetype>{2}));
  EXPECT_TRUE(folds().toggle(1));
  EXPECT_EQ(hidden(), QList<qsizetype>{});
  // A fold at the end of the text: the last line shown stands under the point past the end.
  ASSERT_TRUE(folds().fold(5));
  EXPECT_EQ(layout().lineAt(100 * h), 5);
}

TEST_F(CodeFoldsTest, EditsMoveFoldsAndOpenTheOnesTheyTouch) {
  open(QString::fromLatin1(kYaml));
  ASSERT_TRUE(folds().fold(5));
  CodeDocument& doc = controller->document();
  // Lines added above move the fold with them, and the regions are found again once edits pause.
  doc.replace(0, 0, QStringLiteral("top: 1\nnext: 2\n"));
  EXPECT_TRUE(folds().isFolded(7));
  EXPECT_EQ(hidden(), (QList<qsizetype>{8}));
  clock.advance(299ms);
  EXPECT_FALSE(folds().endOf(2));
  clock.advance(1ms);
  EXPECT_EQ(folds().endOf(2), 5);
  EXPECT_TRUE(folds().isFolded(7));
  EXPECT_EQ(hidden(), (QList<qsizetype>{8}));
  // Typing on a folded region's first line opens it; one elsewhere keeps it.
  ASSERT_TRUE(folds().fold(2));
  doc.replace(doc.lineStart(7), doc.lineStart(7), QStringLiteral("x"));
  EXPECT_FALSE(folds().isFolded(7));
  EXPECT_TRUE(folds().isFolded(2));
  EXPECT_EQ(hidden(), (QList<qsizetype>{3, 4, 5}));
  // An edit that removes lines inside a fold opens it whole.
  doc.replace(doc.lineStart(3), doc.lineStart(5), QString());
  EXPECT_FALSE(folds().isFolded(2));
  EXPECT_EQ(hidden(), QList<qsizetype>{});
  clock.advance(300ms);
  EXPECT_EQ(folds().endOf(2), 3);
}

TEST_F(CodeFoldsTest, CaretsAndFindOpenTheFoldsHidingThem) {
  open(QString::fromLatin1(kYaml));
  ASSERT_TRUE(folds().fold(0));
  CodeDocument& doc = controller->document();
  // A caret moved down from the fold's line lands in it: the fold opens.
  controller->editing().setSelection({1, 1});
  controller->editing().move(CodeMove::down, false);
  controller->changed();
  EXPECT_FALSE(folds().isFolded(0));
  EXPECT_EQ(hidden(), QList<qsizetype>{});

  ASSERT_TRUE(folds().fold(0));
  ASSERT_TRUE(folds().fold(5));
  FindController& find = controller->find();
  find.visible = true;
  find.setQuery(QStringLiteral("d: 2"));
  find.seek(0);
  EXPECT_FALSE(folds().isFolded(0));
  EXPECT_TRUE(folds().isFolded(5));
  find.setQuery(QStringLiteral("g"));
  find.next();
  EXPECT_FALSE(folds().isFolded(5));
  EXPECT_EQ(doc.lineOf(find.current()->start), 6);
  // Revealing the caret for scrolling opens first, so it scrolls to where the caret shows.
  ASSERT_TRUE(folds().fold(0));
  const qsizetype inner = doc.lineStart(3);
  controller->editing().setSelection({inner, inner});
  controller->revealCaret(layout().metrics().lineHeight);
  EXPECT_FALSE(folds().isFolded(0));
  EXPECT_EQ(controller->scrollTop, 3 * layout().metrics().lineHeight);
}

TEST_F(CodeFoldsTest, LargeDocumentsAskTheNativeBufferOnceEditsPause) {
  QString text;
  for (int i = 0; i < 6000; ++i) text += QStringLiteral("k%1:\n  v: %1\n").arg(i);
  open(text);
  ASSERT_GT(controller->document().lineCount(), CodeFolds::kLocalLines);
  EXPECT_TRUE(folds().ranges().empty());  // nothing read on the keystroke path
  clock.advance(0ms);
  // The native answer comes through the event loop.
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return folds().endOf(0).has_value(); }));
  EXPECT_EQ(folds().endOf(0), 1);
  EXPECT_EQ(folds().ranges().size(), 6000u);
  ASSERT_TRUE(folds().fold(2));
  // An edit moves what was found at once; the new analysis waits for the pause.
  controller->document().replace(0, 0, QStringLiteral("top:\n  a: 1\n  b: 2\n"));
  EXPECT_EQ(folds().endOf(5), 6);
  EXPECT_TRUE(folds().isFolded(5));
  EXPECT_TRUE(layout().isHidden(6));
  EXPECT_FALSE(folds().endOf(0));
  clock.advance(299ms);
  EXPECT_FALSE(folds().endOf(0));
  clock.advance(1ms);
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return folds().endOf(0).has_value(); }));
  EXPECT_EQ(folds().endOf(0), 2);
  EXPECT_TRUE(folds().isFolded(5));
  EXPECT_EQ(layout().isHidden(6), true);
}

}  // namespace
}  // namespace tavik
