// The text field by touch on a touch platform: a long press selects a word and shows both
// handles and the edit menu; dragging a handle moves its end under the loupe, which follows the
// finger and goes on release; a mouse or typing takes the handles away; the edit menu's items act
// on the field; and what the handles look like on a selection (a reference picture).
#include "app/tavik_ui/edit_menu/edit_menu.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/text_loupe/text_loupe.h"
#include "tests/app/tavik_ui/fields/field_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/text_selection_handles.h"
#include "toolkit/widgets/touch_selection_steps.h"

namespace tavik {
namespace {

// Puts the field under a real navigator, because the edit menu and the desktop popup are routes
// and are recognised by what the navigator currently shows. A test sets the text, calls show, then
// acts with the finger or the mouse.
class TouchFixture : public FieldFixture {
 protected:
  // The field on a navigator's page, 40 in from the top left, in the theme of `platform`.
  void show(tk::TargetPlatform platform = tk::TargetPlatform::android, std::function<tk::WidgetRef(tk::WidgetRef)> around = {}) {
    // Stored in the fixture before the field is built, so the field and the later checks work from
    // the same platform's theme.
    theme = ThemeData::create({.platform = platform});
    tk::WidgetRef f = field(std::nullopt);
    if (around) f = around(f);
    auto page = std::make_shared<tk::PageRoute>([f](tk::BuildContext&) -> tk::WidgetRef {
      auto placed = tk::make<tk::Padding>(tk::EdgeInsets::only(40, 120), tk::make<tk::SizedBox>(300.0, std::nullopt, f));
      return tk::make<tk::Align>(tk::Alignment::topLeft(), placed);
    });
    // The theme wraps the navigator, so routes pushed above the page find it too.
    tester.pumpWidget(withKitWords(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page}))));
    // Looked up again on each show, since the pointer belongs to the tree that was just pumped.
    nav = tester.findState<tk::NavigatorState>();
  }
  QPointF at(int offset) {
    const QRectF r = core().caretRectFor(offset);
    return core().localToGlobal(QPointF(r.left() + 0.5, r.center().y()));
  }
  void longPress(int offset) { tk::touchLongPress(tester, finger, at(offset)); }
  // The handles painted now, by type, in window coordinates.
  std::map<tk::TextSelectionHandleType, QRectF> handles() { return tk::shownSelectionHandles(tester); }
  // Null whenever another route is on top, so this doubles as the test for whether the menu is
  // open.
  EditMenuRoute* editMenu() const { return dynamic_cast<EditMenuRoute*>(nav->currentRoute()); }
  QStringList editMenuItems() const {
    QStringList out;
    if (EditMenuRoute* m = editMenu())
      for (const PopupMenuItem& i : m->items->value()) out << i.label;
    return out;
  }
  // Runs an item of the open edit menu as a press on it would (the bar may hold only some).
  void pick(const QString& label) {
    EditMenuRoute* m = editMenu();
    // Ends only this helper, as an assertion does in a void function; the calling test carries on
    // after it.
    ASSERT_TRUE(m);
    for (const PopupMenuItem& i : m->items->value())
      if (i.label == label) {
        // A label visible in the bar gets a real tap at its centre. One that the bar has no room
        // for is run through its callback, so a test need not know which items fit.
        if (tk::Element* cell = cellShowing(label)) {
          auto* b = dynamic_cast<tk::RenderBox*>(cell->renderObject());
          finger.tap(b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2)));
        } else {
          i.onTap();
        }
        tester.pumpAndSettle();
        return;
      }
    FAIL() << "no item " << label.toStdString();
  }
  // The ancestor check keeps text elsewhere on the page from matching, such as a field that
  // happens to contain the word "Copy".
  tk::Element* cellShowing(const QString& label) {
    return tester.find([&](tk::Element& x) {
      auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == label && x.findAncestorStateOfType<_EditMenuState>();
    });
  }
  _TextLoupeState* loupe() const { return tester.findState<_TextLoupeState>(); }
  const UiLocalizations& words() { return UiLocalizations::of(state().context()); }

  tk::NavigatorState* nav = nullptr;
  // Finger and mouse drive the same view, so a test can select by touch and then interrupt with a
  // click.
  tk::PointerTester finger{tester, tk::PointerDeviceKind::touch};
  tk::PointerTester mouse{tester};
};

TEST_F(TouchFixture, ALongPressSelectsAWordShowsBothHandlesAndTheEditMenu) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  show();
  longPress(7);
  // Offset 7 is inside "beta", which runs from 6 to 10.
  EXPECT_EQ(controller.selection(), (tk::TextSelection{6, 10}));
  EXPECT_TRUE(node.hasFocus());
  EXPECT_TRUE(state().selectionHandlesShown());
  auto shown = handles();
  ASSERT_EQ(shown.size(), 2u);
  // Both handles are 16.5 wide and 13.5 taller than this line. Half the width, 8.25, centres the
  // stem on the selection's end.
  const double line = core().caretRectFor(6).height();
  const QPointF start = core().localToGlobal(core().caretRectFor(6).bottomLeft());
  const QPointF end = core().localToGlobal(core().caretRectFor(10).bottomLeft());
  // The start's knob above the line, the end's below it, stems on the ends.
  EXPECT_EQ(shown[tk::TextSelectionHandleType::left], QRectF(start - QPointF(8.25, line + 13.5), QSizeF(16.5, line + 13.5)));
  // Starts at the top of the line and reaches 13.5 below it, while the left handle starts 13.5
  // above the line and stops at its bottom.
  EXPECT_EQ(shown[tk::TextSelectionHandleType::right], QRectF(end - QPointF(8.25, line), QSizeF(16.5, line + 13.5)));

  ASSERT_TRUE(editMenu()) << "the touch selection's menu is the edit menu";
  // Paste is missing because nothing has been copied yet; it appears in a later test once the
  // clipboard holds text.
  EXPECT_EQ(editMenuItems(), (QStringList{"Cut", "Copy", "Select all"}));
  const QRectF anchor = editMenu()->anchorRect->value();
  EXPECT_NEAR(anchor.center().x(), (start.x() + end.x()) / 2, 1.0) << "anchored to the selection";
  EXPECT_NEAR(anchor.bottom(), end.y(), 1.0);
}

TEST_F(TouchFixture, DraggingAHandleMovesItsEndUnderTheLoupeAndReleasingHidesIt) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  show();
  longPress(7);
  const QRectF right = handles()[tk::TextSelectionHandleType::right];
  EXPECT_FALSE(loupe()) << "no loupe before a drag";

  const QPointF from = right.center();
  // Measured as a distance, not a target, because the finger grabs the handle at its centre and
  // not at the caret. Offset 14 lies inside "gamma", so the end is seen to stop within a word.
  const double by = at(14).x() - at(10).x();
  tk::touchDragHeld(tester, finger, from, QPointF(by, 0), 8);
  EXPECT_EQ(controller.selection(), (tk::TextSelection{6, 14}));
  EXPECT_FALSE(editMenu()) << "the menu makes way for the drag";
  ASSERT_TRUE(loupe());
  EXPECT_TRUE(state().loupeController()->shown());
  // The loupe trails the finger, so it gets time to arrive before its position is checked. The
  // finger stays down meanwhile.
  tester.pump(500ms);
  tester.pump(500ms);
  EXPECT_NEAR(loupe()->x(), from.x() + by, 0.5) << "the loupe follows the finger";
  const QRectF caret = core().caretRectFor(14);
  EXPECT_NEAR(loupe()->rect().center().y(), core().localToGlobal(caret.center()).y() - 75, 1.0) << "above the moved end";
  EXPECT_EQ(handles()[tk::TextSelectionHandleType::right].left(), core().localToGlobal(caret.bottomLeft()).x() - 8.25);

  finger.up();
  tester.pumpAndSettle();
  EXPECT_FALSE(loupe()) << "released: shrunk and gone";
  EXPECT_FALSE(state().loupeController()->visible());
  EXPECT_EQ(controller.selection(), (tk::TextSelection{6, 14}));
  EXPECT_EQ(handles().size(), 2u);
  EXPECT_TRUE(editMenu()) << "the menu comes back beside the new selection";
}

TEST_F(TouchFixture, AMouseClickOrTypingHidesTheHandles) {
  struct Case {
    const char* name;
    std::function<void()> act;
    tk::TextSelection after;
  };
  // Each act starts from 6 to 10 selected. The click puts the caret at 2, typing replaces "beta"
  // with one letter and leaves the caret at 7, and the left arrow collapses to the selection's
  // start at 6.
  const Case cases[] = {
      {"mouse click", [this] { mouse.tap(at(2)); }, tk::TextSelection::collapsed(2)},
      {"typing", [this] { type(QStringLiteral("x")); }, tk::TextSelection::collapsed(7)},
      {"arrow key", [this] { key(Qt::Key_Left); }, tk::TextSelection::collapsed(6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the text, which the typing row changes.
    controller.setText(QStringLiteral("alpha beta gamma"));
    show();
    longPress(7);
    ASSERT_EQ(handles().size(), 2u);
    c.act();
    tester.pumpAndSettle();
    EXPECT_EQ(controller.selection(), c.after);
    EXPECT_FALSE(state().selectionHandlesShown());
    EXPECT_TRUE(handles().empty());
    EXPECT_FALSE(editMenu());
  }
  // A touch tap brings back the caret's handle, which draws nothing yet still takes drags.
  tester.pump(tk::kDoubleTapTimeout + 100ms);
  finger.tap(at(3));
  tester.pumpAndSettle();
  EXPECT_EQ(controller.selection(), tk::TextSelection::collapsed(3));
  EXPECT_TRUE(state().selectionHandlesShown());
  ASSERT_EQ(handles().size(), 1u);
  EXPECT_TRUE(handles().count(tk::TextSelectionHandleType::collapsed));
}

TEST_F(TouchFixture, TheEditMenusItemsActOnTheField) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  show();
  longPress(7);
  // Copy leaves text on the clipboard, which is why the next menu also offers Paste.
  pick(QStringLiteral("Copy"));
  EXPECT_EQ(clipboard.text(), QStringLiteral("beta"));
  EXPECT_FALSE(editMenu()) << "an action closes the menu";

  longPress(1);
  EXPECT_EQ(editMenuItems(), (QStringList{"Cut", "Copy", "Paste", "Select all"}));
  pick(QStringLiteral("Cut"));
  // The long press at 1 took "alpha", 0 to 5, without the space after it, so the remaining text
  // starts with that space and the caret is at 0.
  EXPECT_EQ(controller.text(), QStringLiteral(" beta gamma"));
  EXPECT_EQ(clipboard.text(), QStringLiteral("alpha"));
  EXPECT_FALSE(editMenu());

  // A tap on the caret's handle opens the caret's menu.
  ASSERT_EQ(handles().size(), 1u);
  finger.tap(handles()[tk::TextSelectionHandleType::collapsed].center());
  tester.pumpAndSettle();
  ASSERT_TRUE(editMenu());
  EXPECT_EQ(editMenuItems(), (QStringList{"Paste", words().select(), "Select all"}));
  pick(QStringLiteral("Paste"));
  EXPECT_EQ(controller.text(), QStringLiteral("alpha beta gamma"));
  // Pasting the 5 letters at 0 puts "alpha" back and leaves the caret after them.
  EXPECT_EQ(controller.selection(), tk::TextSelection::collapsed(5));
  EXPECT_FALSE(editMenu());

  // Selecting keeps the menu, with what the new selection offers, and both handles.
  finger.tap(handles()[tk::TextSelectionHandleType::collapsed].center());
  tester.pumpAndSettle();
  pick(QStringLiteral("Select all"));
  EXPECT_EQ(controller.selection(), (tk::TextSelection{0, 16}));
  ASSERT_TRUE(editMenu());
  // With all 16 characters selected there is nothing more to select, so that item is gone.
  EXPECT_EQ(editMenuItems(), (QStringList{"Cut", "Copy", "Paste"}));
  EXPECT_EQ(handles().size(), 2u);
  EXPECT_TRUE(node.hasFocus()) << "the field kept the focus throughout";
}

TEST_F(TouchFixture, DesktopPlatformsShowNoHandlesAndKeepTheirPopup) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  show(tk::TargetPlatform::windows);
  focus();
  longPress(7);
  EXPECT_EQ(controller.selection(), (tk::TextSelection{6, 10})) << "a touch long press still selects the word";
  // Handles may still be in the tree on the desktop, so the test looks at their size and not at
  // their number.
  for (const auto& [type, rect] : handles()) EXPECT_TRUE(rect.isEmpty()) << "the pointer handles are empty boxes";
  EXPECT_FALSE(editMenu());
  EXPECT_TRUE(dynamic_cast<AnchoredPopupRoute*>(nav->currentRoute())) << "the desktop popup";
}

TEST_F(TouchFixture, ALongPressLetsGoOfAnEnclosingPressEffect) {
  controller.setText(QStringLiteral("alpha beta gamma"));
  show(tk::TargetPlatform::android, [](tk::WidgetRef f) { return tk::make<ElasticPress>(std::move(f)); });
  auto* press = tester.findState<_ElasticPressState>();
  ASSERT_TRUE(press);
  // The press is played by hand, not through longPress, because the effect has to be read at two
  // moments: while the finger is held but before the long press fires, and after it fires with the
  // finger still down.
  finger.down(at(7));
  tester.pump(16ms);
  tester.pump(200ms);
  EXPECT_GT(press->liftValue(), 0.5) << "the held finger swells the press";
  tester.pump(tk::kLongPressTimeout);
  tester.pumpAndSettle();
  EXPECT_EQ(controller.selection(), (tk::TextSelection{6, 10}));
  EXPECT_NEAR(press->liftValue(), 0, 0.01) << "let go while the finger still holds";
  finger.up();
  tester.pumpAndSettle();
}

TEST_F(TouchFixture, HandlesOnASelectionPicture) {
  controller.setText(QStringLiteral("Rules match in order"));
  show();
  // Offset 8 falls in "match", so the picture has unselected text on both sides of the handles.
  longPress(8);
  // Out of the menu's way: the picture is of the handles on the highlighted word.
  nav->pop();
  tester.pumpAndSettle();
  ASSERT_EQ(handles().size(), 2u);
  expectMatchesReference(tester.render(), "handles_on_selection");
}

}  // namespace
}  // namespace tavik
