// Selectable text: selected by mouse and copied, never edited; a style change keeps the
// selection, a text change clears it; Tab passes it by while a click focuses it.
#include "app/tavik_ui/selection/selectable_text.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The text stands between two small focusable boxes, so a test can see where Tab goes. Pumping a
// second text updates the one already mounted, and what the state keeps or clears can be read from
// its controller.
class SelectableTextTest : public ::testing::Test {
 protected:
  // Takes the focus off the nodes of this fixture before they are destroyed, since the focus
  // manager outlives them.
  ~SelectableTextTest() override { tk::FocusManager::instance().rootScope().requestFocus(); }
  // An empty root with two children, read as one plain string. With the default second part that
  // is "hello world", 11 characters long, with "world" from 6 to 11.
  tk::TextSpan styled(QColor colour, const QString& second = QStringLiteral("world")) {
    tk::TextStyle bold;
    bold.fontWeight = 700;
    bold.color = colour;
    return tk::TextSpan(QString(), std::nullopt, {tk::TextSpan(QStringLiteral("hello ")), tk::TextSpan(second, bold)});
  }
  void pump(std::shared_ptr<SelectableText> text) {
    // Copies land in the test's own clipboard and leave the system's alone.
    text->clipboard = &clipboard;
    auto before = tk::make<tk::Focus>(tk::make<tk::SizedBox>(10, 10), &first);
    auto after = tk::make<tk::Focus>(tk::make<tk::SizedBox>(10, 10), &last);
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{before, tk::make<tk::SizedBox>(300.0, std::nullopt, text), after});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<tk::Align>(tk::Alignment::topLeft(), column)));
  }
  SelectableTextState& state() { return *tester.findState<SelectableTextState>(); }
  tk::RenderEditable& box() { return *tester.findState<tk::EditableTextState>()->renderEditable(); }
  // The point lies half a pixel right of the caret's left edge and midway down the line, so a
  // press there resolves to this offset and not to a neighbour.
  QPointF at(int offset) {
    const QRectF r = box().caretRectFor(offset);
    return box().localToGlobal(QPointF(r.left() + 0.5, r.center().y()));
  }
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {}) {
    // Goes straight to the focus manager, so whatever has the focus gets it. The frame after it
    // lets the change show in the tree.
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, m, std::move(text)});
    tester.pump(16ms);
  }

  tk::MemoryClipboard clipboard;
  // Declared before the tester, so the nodes and the clipboard outlive the widgets that hold
  // pointers to them.
  tk::FocusNode first{QStringLiteral("first")}, last{QStringLiteral("last")};
  tk::ViewTester tester{QSizeF(400, 200)};
};

TEST_F(SelectableTextTest, SelectsAndCopiesButNeverEdits) {
  auto text = tk::make<SelectableText>(std::nullopt);
  text->textSpan = styled(Qt::red);
  pump(text);
  EXPECT_EQ(state().controller().text(), QStringLiteral("hello world"));
  EXPECT_FALSE(state().controller().selection().isValid()) << "nothing selected at first";
  tk::PointerTester mouse(tester);
  // The second argument is the distance, not the end point: from the gap before "world" to the end
  // of the text.
  mouse.drag(at(6), at(11) - at(6));
  tester.pump(16ms);
  EXPECT_TRUE(state().focusNode().hasFocus()) << "a click focuses it";
  EXPECT_EQ(state().controller().selection(), (tk::TextSelection{6, 11}));
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard.text(), QStringLiteral("world"));
  // No key code, only text, as a typed character arrives. Backspace then tries the other way to
  // edit, by command.
  key(0, Qt::NoModifier, QStringLiteral("x"));
  key(Qt::Key_Backspace);
  EXPECT_EQ(state().controller().text(), QStringLiteral("hello world")) << "read-only";
  EXPECT_FALSE(box().showCaret());

  // A colour change keeps the selection and draws the new span; new text clears it.
  auto recoloured = tk::make<SelectableText>(std::nullopt);
  recoloured->textSpan = styled(Qt::blue);
  // A new widget in the same place, so the state and its selection carry over.
  pump(recoloured);
  EXPECT_EQ(state().controller().selection(), (tk::TextSelection{6, 11}));
  // The painter's root span wraps the given one as its first child, so the comparison is made one
  // level down.
  EXPECT_EQ(box().textPainter().text().children.at(0), *recoloured->textSpan);
  auto retold = tk::make<SelectableText>(std::nullopt);
  // "there" is as long as "world", so 6 to 11 would still be a valid range. The selection goes
  // because the text differs, not because it no longer fits.
  retold->textSpan = styled(Qt::blue, QStringLiteral("there"));
  pump(retold);
  EXPECT_EQ(state().controller().text(), QStringLiteral("hello there"));
  EXPECT_FALSE(state().controller().selection().isValid());
}

TEST_F(SelectableTextTest, TabSkipsItAndEmptyTextIsAValidField) {
  // Neither a string nor a span is given, and the field must still build, with an empty text.
  pump(tk::make<SelectableText>(std::nullopt));
  EXPECT_EQ(state().controller().text(), QString());
  first.requestFocus();
  tester.pump(16ms);
  key(Qt::Key_Tab);
  EXPECT_TRUE(last.hasFocus()) << "Tab passes the text by";
}

}  // namespace
}  // namespace tavik
