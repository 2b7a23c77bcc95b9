// The code area as a view: typing, keys with Shift, the input-method composition, selection by
// pointer, completion shown and accepted, read-only refusing edits, only visible rows laid out,
// fold markers tapped, and pictures of highlighted YAML and JavaScript in light and dark.

#include "code_area_fixture.h"

#include "../shapes/reference_image.h"

#include "app/common/ui/editor/area_completion.h"
#include "app/tavik_ui/code_area/code_area.h"
#include "app/tavik_ui/code_area/code_scroll.h"
#include "app/tavik_ui/scroll/floating_scrollbar.h"

#include "toolkit/focus/focus_node.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"
#include "app/common/ui/editor/editor_documents.h"

#include <QInputMethodEvent>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Indents in columns, tabs to the next stop; blank lines bridge with the smaller neighbour.
TEST(GuideIndents, FollowTheTextAndBridgeBlankLines) {
  struct Case {
    const char* name;
    QStringList lines;
    QList<qsizetype> expected;
  };
  const Case cases[] = {
      {"nesting", {"a:", "  b:", "    c: 1", "  d: 2", "e"}, {0, 2, 4, 2, 0}},
      {"a blank inside a block", {"  a", "", "    b", "", "  c"}, {2, 2, 4, 2, 2}},
      {"blanks at the edges", {"", "   ", "  a", ""}, {2, 2, 2, 2}},
      {"tabs to the stop", {"\tx", " \tx", "   \tx"}, {2, 2, 4}},
      {"only blanks", {"", " "}, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(guideIndents(c.lines, 2), c.expected) << c.name;
}

class CodeAreaViewTest : public testing::CodeAreaTest {
 protected:
  ~CodeAreaViewTest() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  // `at`: where the area's top left sits in the view.
  void open(const QString& text, CodeLanguage language = CodeLanguage::yaml, CodeAreaColors colors = CodeAreaColors::light(),
            QPointF at = {}) {
    origin = at;
    style.colors = colors;
    style.fontFamily = fontFamily;
    controller = std::make_shared<CodeAreaController>(ov::editorDocument(text), language, measureCodeFont(style));
    auto area = tk::make<CodeArea>(controller, style);
    area->focusNode = &node;
    area->clipboard = &clipboard;
    area->onSave = [this] { ++saves; };
    area->onFind = [this](bool replace) { finds << replace; };
    area->onContextMenu = [this](const CodeContextMenuRequest&) { ++menus; };
    area->onClipboardWriteFailed = [this] { ++clipboardFailures; };
    area->scrollbarBuilder = [this](tk::BuildContext&, const tk::ScrollControllerRef& vertical, tk::WidgetRef view) -> tk::WidgetRef {
      return tk::make<FloatingScrollbar>(vertical, [this](double) { return codeScrollHint(*controller); }, view);
    };
    tester.pumpWidget(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        tk::make<tk::Padding>(tk::EdgeInsets::only(at.x(), at.y(), 0, 0), tk::make<tk::SizedBox>(360.0, 200.0, area))));
    node.requestFocus();
    tester.pump(16ms);
  }
  tk::KeyEventResult key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {}) {
    const auto r = tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, m, std::move(text)});
    tester.pump(16ms);
    return r;
  }
  // The semantics node of the area's text field.
  tk::SemanticsNode readerField() {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* n = tree.find([](const tk::SemanticsNode& x) { return x.isTextField; });
    EXPECT_NE(n, nullptr);
    return n ? *n : tk::SemanticsNode{};
  }
  void type(const QString& s) {
    for (const QChar c : s) key(0, Qt::NoModifier, QString(c));
  }
  // The point of a text position, in the view.
  QPointF pointOf(qsizetype position) {
    const CodeMetrics& m = controller->layout().metrics();
    const QRectF r = controller->layout().caretRect(position);
    return origin + QPointF(controller->layout().gutterWidth() + m.charWidth + r.left(), r.center().y() - controller->scrollTop);
  }
  QString text() { return controller->document().text(); }

  tk::FocusNode node{QStringLiteral("area")};
  struct : tk::Clipboard {
    QString stored;
    bool refuses = false;  // as a platform clipboard refusing a text too large for it
    QString text() const override { return stored; }
    bool setText(const QString& t) override {
      if (refuses) return false;
      stored = t;
      return true;
    }
  } clipboard;
  CodeAreaStyle style;
  QString fontFamily = QStringLiteral("DejaVu Sans Mono");
  QPointF origin;
  std::shared_ptr<CodeAreaController> controller;
  int saves = 0, menus = 0, clipboardFailures = 0;
  QList<bool> finds;
  // Last: the view is torn down before the node, clipboard and controller it was lent.
  tk::ViewTester tester{QSizeF(360, 200)};
};

// The area's configuration follows the one around it: a change there reaches what scrolls inside.
TEST(NoMouseDragScroll, NotifiesAsTheBehaviourItWrapsSays) {
  struct Other final : tk::ScrollBehavior {};
  const auto plain = std::make_shared<tk::ScrollBehavior>();
  const NoMouseDragScrollBehavior overPlain(plain);
  EXPECT_FALSE(overPlain.shouldNotify(NoMouseDragScrollBehavior(plain))) << "the same behaviour around it";
  EXPECT_FALSE(overPlain.shouldNotify(NoMouseDragScrollBehavior(std::make_shared<tk::ScrollBehavior>())))
      << "an equal one, as it says of itself";
  EXPECT_TRUE(overPlain.shouldNotify(NoMouseDragScrollBehavior(std::make_shared<Other>()))) << "another kind around it";
  EXPECT_TRUE(overPlain.shouldNotify(tk::ScrollBehavior())) << "not wrapped before";
}

TEST_F(CodeAreaViewTest, TypingUndoAndKeys) {
  open(QString());
  type(QStringLiteral("abc"));
  EXPECT_EQ(text(), "abc");
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text(), "");
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(text(), "abc");
  key(Qt::Key_Left, Qt::ShiftModifier);
  key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(controller->editing().selectedText(), "bc");
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard.stored, "bc");
  type(QStringLiteral("X"));
  EXPECT_EQ(text(), "aX");
  key(Qt::Key_Home);
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text(), "bcaX");
  key(Qt::Key_Return);
  key(Qt::Key_Backspace);
  EXPECT_EQ(text(), "bcaX");
  key(Qt::Key_S, Qt::ControlModifier);
  key(Qt::Key_F, Qt::ControlModifier);
  key(Qt::Key_H, Qt::ControlModifier);
  key(Qt::Key_Menu);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(finds, (QList<bool>{false, true}));
  EXPECT_EQ(menus, 1);
}

// Readers meet the area as one focused multi-line text field holding the whole text, kept up
// with the edits.
TEST_F(CodeAreaViewTest, ReadersGetTheTextAsAFocusedMultiLineField) {
  open(QStringLiteral("a: 1\nb: 2"));
  const auto fieldNode = [this] { return readerField(); };
  tk::SemanticsNode n = fieldNode();
  EXPECT_EQ(n.value, QStringLiteral("a: 1\nb: 2"));
  EXPECT_TRUE(n.isMultiline);
  EXPECT_TRUE(n.isFocused);
  EXPECT_FALSE(n.isReadOnly);
  key(Qt::Key_End, Qt::ControlModifier);
  type(QStringLiteral("3"));
  EXPECT_EQ(fieldNode().value, QStringLiteral("a: 1\nb: 23"));
}

// A text too long to read whole on every keystroke (or in the frame that shows it) reaches
// readers from a read off the event loop: when first shown, then once typing pauses.
TEST_F(CodeAreaViewTest, ReadersGetALongTextOnceTypingPauses) {
  const QString line = QStringLiteral("key: value\n");
  const QString text = line.repeated(int(CodeDocument::kDirectReadLimit / line.size()) + 1);
  open(text);
  // Frames while the loop turns: the text read shows in the next one.
  const auto shows = [&](const QString& expected) {
    return ov::testing::turnLoopUntil([&] {
      tester.pump();
      return readerField().value == expected;
    });
  };
  ASSERT_TRUE(shows(text));
  key(Qt::Key_End, Qt::ControlModifier);
  type(QStringLiteral("a"));
  tester.pump(100ms);
  type(QStringLiteral("b"));
  tester.pump(300ms);  // 400 ms after the first key, 300 after the last
  ov::testing::turnLoopUntil([] { return false; }, 50);  // no read runs before the pause
  EXPECT_EQ(readerField().value, text);
  tester.pump(300ms);
  EXPECT_TRUE(shows(text + QStringLiteral("ab")));
}

TEST_F(CodeAreaViewTest, CompositionAndPointerSelection) {
  open(QStringLiteral("mode: rule\nport: 7890"));
  tk::PointerTester mouse(tester);
  mouse.tap(pointOf(6));
  tester.pump(400ms);
  EXPECT_EQ(controller->editing().primary(), (CodeSelection{6, 6}));
  auto* client = tk::TextInput::instance().current();
  ASSERT_NE(client, nullptr);
  QInputMethodEvent preedit(QString::fromUtf8("gu"), {});
  client->inputMethodEvent(preedit);
  EXPECT_EQ(controller->editing().composition(), "gu");
  EXPECT_EQ(text(), "mode: rule\nport: 7890");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("规"));
  client->inputMethodEvent(commit);
  EXPECT_EQ(text(), QString::fromUtf8("mode: 规rule\nport: 7890"));
  EXPECT_EQ(controller->editing().composition(), "");

  mouse.drag(pointOf(controller->document().lineStart(1)), QPointF(4 * controller->layout().metrics().charWidth, 0));
  tester.pump(16ms);
  EXPECT_EQ(controller->editing().selectedText(), "port");
  key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(controller->editing().selectedText(), "port: 7890");
}

TEST_F(CodeAreaViewTest, CompletionShowsAndAccepts) {
  open(QString());
  controller->completionSource = ov::areaCompletionSource(ov::Language::yaml, ov::EditorSchema::config);
  type(QStringLiteral("mi"));
  ASSERT_TRUE(controller->completion().has_value());
  EXPECT_EQ(controller->completion()->suggestions.front().label, "mixed-port");
  key(Qt::Key_Return);
  EXPECT_EQ(text(), "mixed-port: ");
  EXPECT_FALSE(controller->completion().has_value());
  type(QStringLiteral("#"));
  EXPECT_FALSE(controller->completion().has_value());
}

// A refused copy or cut is reported once each; the refused cut keeps the text.
TEST_F(CodeAreaViewTest, ARefusedClipboardWriteIsReportedAndTheCutKeepsTheText) {
  open(QStringLiteral("mode: rule"));
  key(Qt::Key_A, Qt::ControlModifier);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard.stored, "mode: rule");
  EXPECT_EQ(clipboardFailures, 0);
  clipboard.stored.clear();
  clipboard.refuses = true;
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboardFailures, 1);
  key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(clipboardFailures, 2);
  EXPECT_EQ(text(), "mode: rule");
  EXPECT_EQ(controller->editing().selectedText(), "mode: rule");
  EXPECT_FALSE(controller->document().canUndo());
  clipboard.refuses = false;
  key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(clipboard.stored, "mode: rule");
  EXPECT_EQ(clipboardFailures, 2);
}

// The scroll view spans the text: the wheel moves the text, a revealed caret moves the view, a
// mouse drag down selects without scrolling, and the bar's hint names the top line.
// Wherever the area sits (an editor page puts it below its bar), a mouse drag selects what it
// passes over and a double click the word under it, also from the word's first letter.
TEST_F(CodeAreaViewTest, TheMouseSelectsTheTextUnderItWhereverTheAreaSits) {
  for (const QPointF at : {QPointF(0, 0), QPointF(40, 60)}) {
    SCOPED_TRACE(at.x());
    open(QStringLiteral("mode: rule\nport: 7890"), CodeLanguage::yaml, CodeAreaColors::light(), at);
    tk::PointerTester mouse(tester);
    const double charWidth = controller->layout().metrics().charWidth;
    mouse.drag(pointOf(controller->document().lineStart(1)), QPointF(4 * charWidth, 0));
    tester.pump(16ms);
    EXPECT_EQ(controller->editing().selectedText(), "port");
    struct Case {
      QPointF point;
      const char* word;
    } cases[] = {{pointOf(6) + QPointF(1, 0), "rule"}, {pointOf(2), "mode"}, {pointOf(9) + QPointF(charWidth / 2 - 1, 0), "rule"}};
    for (const Case& c : cases) {
      tester.pump(500ms);
      mouse.tap(c.point);
      tester.pump(50ms);
      mouse.tap(c.point);
      tester.pump(16ms);
      EXPECT_EQ(controller->editing().selectedText(), c.word) << c.point.x();
    }
  }
}

TEST_F(CodeAreaViewTest, TheScrollViewFollowsTheTextAndAMouseDragSelects) {
  QString text;
  for (int i = 0; i < 5000; ++i) text += QStringLiteral("key-%1: value\n").arg(i);
  open(text);
  tk::PointerTester mouse(tester);
  const tk::ScrollControllerRef& vertical = tester.findState<CodeAreaState>()->verticalController();
  ASSERT_TRUE(vertical->hasClients());
  const double lineHeight = controller->layout().metrics().lineHeight;
  EXPECT_EQ(vertical->position().maxScrollExtent(), controller->layout().contentHeight() - 200);
  EXPECT_EQ(codeScrollHint(*controller), "1 / 5001");

  tk::PointerEvent wheel;
  wheel.type = tk::PointerEventType::scroll;
  wheel.position = QPointF(200, 100);
  wheel.scrollDelta = QPointF(0, 100 * lineHeight);
  tk::GestureBinding::instance().handlePointerEvent(wheel);
  tester.pump(16ms);
  EXPECT_EQ(controller->scrollTop, 100 * lineHeight);
  EXPECT_EQ(vertical->offset(), controller->scrollTop);
  EXPECT_EQ(codeScrollHint(*controller), "101 / 5001");

  key(Qt::Key_End, Qt::ControlModifier);  // the caret to the end: the view follows
  EXPECT_EQ(controller->scrollTop, vertical->position().maxScrollExtent());
  EXPECT_EQ(vertical->offset(), controller->scrollTop);
  EXPECT_EQ(codeScrollHint(*controller), QStringLiteral("%1 / 5001").arg(controller->layout().lineAt(controller->scrollTop) + 1));

  key(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(vertical->offset(), 0);
  mouse.drag(pointOf(0), QPointF(0, 4 * lineHeight));
  tester.pump(16ms);
  EXPECT_EQ(vertical->offset(), 0);
  EXPECT_EQ(controller->editing().primary().anchor, 0);
  EXPECT_EQ(controller->document().lineOf(controller->editing().primary().caret), 4);
}

TEST_F(CodeAreaViewTest, ReadOnlyRefusesEditsButSelects) {
  open(QStringLiteral("abc"));
  controller->setReadOnly(true);
  type(QStringLiteral("x"));
  key(Qt::Key_Backspace);
  key(Qt::Key_Return);
  EXPECT_EQ(text(), "abc");
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(controller->editing().selectedText(), "abc");
}

TEST_F(CodeAreaViewTest, PaintsOnlyTheVisibleRowsAndReusesThem) {
  QString text;
  for (int i = 0; i < 5000; ++i) text += QStringLiteral("key-%1: value-%1\n").arg(i);
  open(text);  // pumps a frame
  const auto laidOut = tester.findState<CodeAreaState>()->painter()->cachedRows();
  const auto visible = std::size_t(200 / controller->layout().metrics().lineHeight) + 1;
  EXPECT_GT(laidOut, 0u);
  EXPECT_LE(laidOut, visible + 1);
  EXPECT_EQ(tester.findState<CodeAreaState>()->painter()->cachedNumbers(), laidOut);
  type(QStringLiteral("x"));
  EXPECT_EQ(tester.findState<CodeAreaState>()->painter()->rowsLaidOut(), 1);  // the edited row alone
  // The gutter's numbers are laid out once: an edit or a repaint lays none; a scroll of one line,
  // the one number that came into view.
  EXPECT_EQ(tester.findState<CodeAreaState>()->painter()->numbersLaidOut(), 0);
  tester.findState<CodeAreaState>()->verticalController()->jumpTo(controller->layout().metrics().lineHeight);
  tester.pump(16ms);
  EXPECT_EQ(tester.findState<CodeAreaState>()->painter()->numbersLaidOut(), 1);
  // Soft wrap breaks a long line into rows of the view's width.
  controller->softWrap = true;
  controller->document().replace(0, 0, QString(200, u'w') + u'\n');
  tester.pump(16ms);
  EXPECT_GT(controller->layout().rowsOf(0), 2);
}

TEST_F(CodeAreaViewTest, TappingAFoldMarkerFoldsAndUnfolds) {
  const QString yaml = QStringLiteral("mode: rule\nport: 7890\nproxies:\n  - name: a\n    type: ss\nrules:\n  - MATCH,a");
  open(yaml);
  CodeLayout& layout = controller->layout();
  const double h = layout.metrics().lineHeight;
  const double markerX = layout.gutterWidth() - layout.metrics().gutterPadding / 2;
  auto marker = [&](qsizetype line) { return QPointF(markerX, layout.lineTop(line) + h / 2 - controller->scrollTop); };
  const qsizetype inside = controller->document().lineStart(4) + 4;
  controller->editing().setSelection({inside, inside});
  controller->changed();
  tk::PointerTester mouse(tester);

  // The caret the fold hides goes to the end of the line left showing.
  mouse.tap(marker(2));
  tester.pump(400ms);
  EXPECT_TRUE(controller->folds().isFolded(2));
  EXPECT_TRUE(layout.isHidden(3) && layout.isHidden(4));
  EXPECT_EQ(layout.lineTop(5), 3 * h);
  const qsizetype end2 = controller->document().lineStart(3) - 1;
  EXPECT_EQ(controller->editing().primary(), (CodeSelection{end2, end2}));
  // The rows painted skip the folded lines: "rules:" is laid out in the fourth row.
  EXPECT_EQ(layout.visibleLines(0, 4 * h), (std::pair<qsizetype, qsizetype>{0, 6}));

  // Beside a line that opens nothing the press places the caret as elsewhere in the gutter.
  mouse.tap(marker(1));
  tester.pump(400ms);
  EXPECT_EQ(controller->editing().primary().caret, controller->document().lineStart(1));
  EXPECT_TRUE(controller->folds().isFolded(2));

  mouse.tap(marker(2));
  tester.pump(400ms);
  EXPECT_FALSE(controller->folds().isFolded(2));
  EXPECT_FALSE(layout.isHidden(3));

  // Down from a folded line's end walks into the region: it opens.
  mouse.tap(marker(2));
  tester.pump(400ms);
  ASSERT_TRUE(controller->folds().isFolded(2));
  controller->editing().setSelection({end2, end2});
  key(Qt::Key_Down);
  EXPECT_FALSE(controller->folds().isFolded(2));
  EXPECT_EQ(controller->document().lineOf(controller->editing().primary().caret), 3);
}

// Rows of printable ASCII are set token by token at the columns the shaper gives the whole
// row; the rest (other characters, a tab, italic comments) are shaped whole. Both draw the same
// pixels as every row shaped whole.
TEST_F(CodeAreaViewTest, RowsSetTokenByTokenDrawAsRowsShapedWhole) {
  const QString yaml = QStringLiteral(
      "proxies:\n  - {name: \"node 1\", type: ss, server: s1.relay-1.example.net, port: 444, udp: true}\n"
      "  - [a, 'b c', 3.5, ~, *ref, &anchor x]\nkey:   spaced   value  \n# a comment\nport: 7890 # trailing\n"
      "name: \"caf\u00e9 \u2713\"\n\tx: 1\nlong: ") + QString(200, u'w') + QStringLiteral("\n-->=<= !=\n");
  const QString script = QStringLiteral("function main(c) {\n  return c.a >= 1 && c.b !== `x`; // done\n}");
  tk::TextLayoutCache& cache = tk::TextLayoutCache::instance();
  // The second font has ligatures ("<=", "!=", "-->").
  for (const QString family : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("JetBrains Mono")})
    for (const auto& [text, language] : {std::pair{yaml, CodeLanguage::yaml}, std::pair{script, CodeLanguage::javaScript}}) {
      fontFamily = family;
      QImage drawn[2];
      for (const bool byToken : {true, false}) {
        cache.clear();
        cache.setPlainLines(byToken);
        open(text, language);
        drawn[byToken] = tester.render();
        const std::size_t set = tester.findState<CodeAreaState>()->painter()->cachedRowsByToken();
        if (!byToken) EXPECT_EQ(set, 0u);
        else if (family.startsWith(u"DejaVu")) EXPECT_GT(set, 0u);
      }
      cache.setPlainLines(true);
      EXPECT_TRUE(drawn[0] == drawn[1]) << family.toStdString() << ", language " << int(language);
    }
}

TEST_F(CodeAreaViewTest, PicturesOfHighlightedYamlAndScript) {
  const QString yaml = QStringLiteral(
      "# ports\nmixed-port: 7890\nallow-lan: false\nproxies:\n  - name: 'Relay'\n    type: ss\n"
      "rules:\n  - DOMAIN-SUFFIX,example.com,DIRECT\n  - MATCH,Relay");
  const QString script = QStringLiteral(
      "// add a group\nfunction main(config) {\n  const n = config.proxies.length;\n"
      "  config['mixed-port'] = 7890;\n  return { ...config, mode: `rule` };\n}");
  for (const bool dark : {false, true}) {
    open(yaml, CodeLanguage::yaml, dark ? CodeAreaColors::dark() : CodeAreaColors::light());
    controller->editing().setSelection({2, 7});
    // The proxies folded: a closed marker and the ellipsis; the rules open.
    ASSERT_TRUE(controller->folds().fold(3));
    controller->changed();
    tester.pump(16ms);
    expectMatchesReference(tester.render(), dark ? "code_area_yaml_dark" : "code_area_yaml_light");
    open(script, CodeLanguage::javaScript, dark ? CodeAreaColors::dark() : CodeAreaColors::light());
    controller->find().visible = true;
    controller->find().setQuery(QStringLiteral("config"));
    // The caret before "(" of main: it and its match are marked.
    const qsizetype paren = script.indexOf(u'(');
    controller->editing().setSelection({paren, paren});
    controller->changed();
    tester.pump(16ms);
    expectMatchesReference(tester.render(), dark ? "code_area_script_dark" : "code_area_script_light");
  }
}

}  // namespace
}  // namespace tavik
