// The kit text field's accessibility node, read from the toolkit's semantics tree: its role,
// value, lengths, states and the tap, focus and clipboard actions it offers in each setting.
#include "../fields/field_fixture.h"

#include "toolkit/rendering/semantics.h"

namespace tavik {
namespace {

// Gives the tests one way to read the field's node from a tree built at that moment. The node is a
// snapshot: flags in a copy taken before a pump don't follow later changes, so the tests call
// fieldNode() again after each step they want to observe.
class TextFieldSemanticsTest : public FieldFixture {
 protected:
  // The text field's node of the current tree (a copy: the tree is rebuilt on each read).
  tk::SemanticsNode fieldNode() {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* n = tree.find([](const tk::SemanticsNode& x) { return x.isTextField; });
    EXPECT_NE(n, nullptr);
    // The check above is non-fatal, since a fatal one can't be used in a function that returns a
    // value. With no text field in the tree, the caller gets a default node instead of a null
    // dereference.
    return n ? *n : tk::SemanticsNode{};
  }
};

TEST_F(TextFieldSemanticsTest, TheNodeCountsCharactersAndItsTapPutsAnInvalidCaretAtTheEndAndFocuses) {
  tk::TextEditingValue invalid;
  invalid.text = QStringLiteral("he\u0301llo");  // five user-perceived characters in six code units
  invalid.selection = {-1, -1};
  controller.setValue(invalid);
  auto f = field();
  f->maxLength = 8;
  pump(f);
  tk::SemanticsNode n = fieldNode();
  EXPECT_EQ(n.value, QStringLiteral("he\u0301llo"));
  EXPECT_EQ(n.maxValueLength, std::optional<int>(8));
  EXPECT_EQ(n.currentValueLength, std::optional<int>(5));
  EXPECT_TRUE(n.isEnabled);
  EXPECT_TRUE(n.isFocusable);
  EXPECT_FALSE(n.isFocused);
  EXPECT_FALSE(n.isMultiline);
  EXPECT_FALSE(n.onCopy) << "nothing is selected";
  // Fatal, because the next line calls the handler and an empty one can't be called.
  ASSERT_TRUE(n.onTap);
  n.onTap();
  tester.pump(16ms);
  // The caret offset counts code units, where the length above counts characters: h, e, the
  // combining accent, l, l and o put the end at 6, not 5.
  EXPECT_EQ(controller.selection(), tk::TextSelection::collapsed(6));
  EXPECT_TRUE(node.hasFocus());
  EXPECT_TRUE(fieldNode().isFocused);

  // Accessibility focus lost and gained moves keyboard focus with it.
  fieldNode().onDidLoseAccessibilityFocus();
  tester.pump(16ms);
  EXPECT_FALSE(node.hasFocus());
  fieldNode().onDidGainAccessibilityFocus();
  tester.pump(16ms);
  EXPECT_TRUE(node.hasFocus());
}

TEST_F(TextFieldSemanticsTest, ClipboardActionsFollowTheSelectionAndTheFieldsSettings) {
  struct Case {
    const char* name;
    bool readOnly, obscure, enabled;
    bool copy, cut, paste, tap, focus;
  };
  // The first three flags set up the field, the last five say which handlers the node must carry.
  // Read-only and disabled fields keep copy, which changes no text; the obscured one loses copy
  // and cut but still accepts a paste.
  const Case cases[] = {
      {"editable", false, false, true, true, true, true, true, true},
      {"read-only", true, false, true, true, false, false, false, true},
      {"obscured", false, true, true, false, false, true, true, true},
      {"disabled", false, false, false, true, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller.setText(QStringLiteral("secret"));
    // A real range is needed here: with nothing selected the node has no copy handler, and the
    // copy column could not hold.
    controller.setSelection({0, 3});
    InputDecoration d;
    d.enabled = c.enabled;
    auto f = field(d);
    f->readOnly = c.readOnly;
    f->obscureText = c.obscure;
    pump(f);
    const tk::SemanticsNode n = fieldNode();
    EXPECT_EQ(n.isEnabled, c.enabled);
    // A disabled field also reports itself read-only, so the last row expects true although its
    // readOnly flag is false.
    EXPECT_EQ(n.isReadOnly, c.readOnly || !c.enabled);
    EXPECT_EQ(n.isObscured, c.obscure);
    EXPECT_EQ(bool(n.onCopy), c.copy);
    EXPECT_EQ(bool(n.onCut), c.cut);
    EXPECT_EQ(bool(n.onPaste), c.paste);
    EXPECT_EQ(bool(n.onTap), c.tap);
    EXPECT_EQ(bool(n.onFocus), c.focus);
    EXPECT_FALSE(n.maxValueLength.has_value());
    if (c.obscure) {
      EXPECT_NE(n.value, QStringLiteral("secret")) << "hidden text stays hidden";
    }
  }
}

TEST_F(TextFieldSemanticsTest, CopyCutAndPasteThroughTheNodeReachTheClipboard) {
  controller.setText(QStringLiteral("hello world"));
  controller.setSelection({0, 5});
  pump(field());
  fieldNode().onCopy();
  EXPECT_EQ(clipboard.text(), QStringLiteral("hello"));
  fieldNode().onCut();
  tester.pump(16ms);
  EXPECT_EQ(controller.text(), QStringLiteral(" world"));
  // Cutting the first five units left " world", six units long, so 6 is the end of the text and
  // the paste appends: 6 + 5 gives the length of 11 checked below.
  controller.setSelection(tk::TextSelection::collapsed(6));
  tester.pump(16ms);
  fieldNode().onPaste();
  tester.pump(16ms);
  EXPECT_EQ(controller.text(), QStringLiteral(" worldhello"));
  EXPECT_EQ(fieldNode().currentValueLength, std::optional<int>(11));

  auto many = field();
  // No value means no line limit, which makes the node multiline; the field in the first test left
  // maxLines alone and was not.
  many->maxLines = std::nullopt;
  pump(many);
  EXPECT_TRUE(fieldNode().isMultiline);
}

}  // namespace
}  // namespace tavik
