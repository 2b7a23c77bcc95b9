// The context menu of the kit's text field: which actions a text offers, and the popup a right
// click opens, keeps in step with the selection and closes.
#include "app/tavik_ui/menus/text_selection_menu.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/selection/selection_area.h"
#include "tests/app/tavik_ui/fields/field_fixture.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/pointer_tester.h"

namespace tavik {
namespace {

// Keeps the rows in menu order, so a comparison with an expected list checks their order as well
// as their words.
QStringList labels(const std::vector<PopupMenuItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.label;
  return out;
}

// Puts the fixture's field on a page under a real Navigator, so that a menu opens as a route above
// it. popup() dereferences nav, so a test calls show() first or, as the SelectionArea test does,
// pumps its own navigator and sets nav itself.
class MenuFixture : public FieldFixture {
 protected:
  const UiLocalizations& words() { return UiLocalizations::of(state().context()); }
  // The fixture's field on a navigator's page, while `present` holds.
  void show() {
    // The builder captures the field widget and the notifier by value, so the page doesn't refer
    // back to locals of show(). Flipping present swaps the field for an empty box while the
    // navigator and its routes stay.
    auto f = field();
    auto page = std::make_shared<tk::PageRoute>([f, p = present](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<tk::ValueListenableBuilder<bool>>(p, [f](tk::BuildContext&, const bool& shown, const tk::WidgetRef&) {
        return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(300.0, std::nullopt, shown ? tk::WidgetRef(f) : tk::SizedBox::shrink()));
      });
    });
    // Only the first call pumps a tree. WhatATextOffers calls show() once per case, and the later
    // calls leave the mounted field and nav as they are.
    if (!nav) {
      tester.pumpWidget(withKitWords(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page}))));
      nav = tester.findState<tk::NavigatorState>();
    }
  }
  // Turns a text offset into a global point for the mouse: half a pixel right of the caret's left
  // edge, at mid height. The field must be laid out with its current text for the caret rectangle
  // to be right.
  QPointF at(int offset) {
    const QRectF r = core().caretRectFor(offset);
    return core().localToGlobal(QPointF(r.left() + 0.5, r.center().y()));
  }
  // The cast gives null while the plain page is on top, so this also answers whether a menu is
  // open.
  AnchoredPopupRoute* popup() const { return dynamic_cast<AnchoredPopupRoute*>(nav->currentRoute()); }
  // An empty list also means that no menu is mounted.
  QStringList shownRows() const {
    QStringList out;
    if (auto* m = tester.findState<PopupMenuState>()) out = labels(m->widget().items);
    return out;
  }
  void rightClick(int offset) {
    mouse.tap(at(offset), tk::kSecondaryButton);
    tester.pumpAndSettle();
  }

  std::shared_ptr<tk::ValueNotifier<bool>> present = std::make_shared<tk::ValueNotifier<bool>>(true);
  tk::NavigatorState* nav = nullptr;
  tk::PointerTester mouse{tester};
};

TEST_F(MenuFixture, WhatATextOffers) {
  struct Case {
    const char* name;
    QString text;
    tk::TextSelection selection;
    bool readOnly, obscured;
    QString clipboard;
    QStringList rows;
  };
  const tk::TextSelection caret = tk::TextSelection::collapsed(1), part{0, 2}, all{0, 4};
  for (const Case& c : {
           // In the cases with text, a selection brings Cut and Copy, and a full one drops Select
           // all. Read-only removes Cut and Paste, obscured removes Cut and Copy, and both
           // together leave no row, not even Select all.
           Case{"empty text, empty clipboard", "", tk::TextSelection::collapsed(0), false, false, "", {}},
           Case{"empty text", "", tk::TextSelection::collapsed(0), false, false, "x", {"Paste"}},
           Case{"a caret", "abcd", caret, false, false, "x", {"Paste", "Select all"}},
           Case{"part selected", "abcd", part, false, false, "x", {"Cut", "Copy", "Paste", "Select all"}},
           Case{"all selected", "abcd", all, false, false, "x", {"Cut", "Copy", "Paste"}},
           Case{"read-only", "abcd", part, true, false, "x", {"Copy", "Select all"}},
           Case{"obscured", "abcd", part, false, true, "x", {"Paste", "Select all"}},
           Case{"read-only and obscured", "abcd", part, true, true, "x", {}},
       }) {
    SCOPED_TRACE(c.name);
    tk::TextEditingController text(c.text);
    text.setSelection(c.selection);
    tk::MemoryClipboard board;
    board.setText(c.clipboard);
    // words() looks up the localizations through the mounted field's context. The text, selection
    // and clipboard under test are the locals above, not the field's own.
    show();
    EXPECT_EQ(labels(textMenuItems(editableTextMenuButtons(text, &board, c.readOnly, c.obscured, true), words())), c.rows);
  }
}

TEST_F(MenuFixture, OnlyKnownKindsBecomeRowsWithTheirGlyphs) {
  show();
  using T = ContextMenuButtonType;
  // Five items go in and two rows come out. lookUp and share have no row, and a custom item counts
  // only if its label equals words().select(). Copy comes with an empty label, so its row text is
  // supplied by textMenuItems.
  const std::vector<ContextMenuButtonItem> offered{{T::lookUp, {}, {}}, {T::copy, {}, {}}, {T::share, {}, {}},
                                                   {T::custom, QStringLiteral("Translate"), {}}, {T::custom, words().select(), {}}};
  const auto rows = textMenuItems(offered, words());
  ASSERT_EQ(labels(rows), (QStringList{"Copy", words().select()}));
  EXPECT_EQ(rows[0].glyph, TextMenuGlyphs::copy());
  EXPECT_EQ(rows[1].glyph, TextMenuGlyphs::selection());
}

TEST_F(MenuFixture, RightClickOpensThePopupAndARowActsOnTheSelection) {
  controller.setText(QStringLiteral("one two"));
  show();
  focus();
  // Offsets 4 to 7 cover "two", and the right click at 5 lands inside them, so the selection
  // survives it.
  controller.setSelection({4, 7});
  tester.pump();
  rightClick(5);
  ASSERT_TRUE(popup());
  EXPECT_FALSE(popup()->modal) << "typing goes on in the field";
  EXPECT_EQ(popup()->placement, PopupPlacement::belowPoint);
  // Paste is missing because nothing has been copied yet.
  EXPECT_EQ(shownRows(), (QStringList{"Cut", "Copy", "Select all"}));
  ASSERT_TRUE(state().menuAnchors());

  mouse.tap([&] {
    tk::Element* e = tester.find([](tk::Element& x) {
      auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == QStringLiteral("Copy");
    });
    auto* b = dynamic_cast<tk::RenderBox*>(e->renderObject());
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }());
  tester.pumpAndSettle();
  EXPECT_EQ(clipboard.text(), QStringLiteral("two"));
  EXPECT_FALSE(popup());
  EXPECT_FALSE(state().menuAnchors()) << "the request is forgotten once the popup has gone";

  // The next request opens a fresh menu, now with paste.
  rightClick(1);
  // The clipboard now holds "two", which brings Paste. Offset 1 lies outside the old selection,
  // and with nothing selected any more Cut and Copy go.
  EXPECT_EQ(shownRows(), (QStringList{"Paste", "Select all"}));
}

TEST_F(MenuFixture, TheMenuFollowsTheSelection) {
  controller.setText(QStringLiteral("one two"));
  show();
  focus();
  rightClick(2);
  // Kept to compare route identity, not to be dereferenced after the selection changes.
  AnchoredPopupRoute* first = popup();
  ASSERT_TRUE(first);
  EXPECT_EQ(shownRows(), (QStringList{"Select all"}));
  // A change that keeps the items keeps the popup.
  controller.setSelection(tk::TextSelection::collapsed(5));
  // The caret moved from 2 to 5, and both places offer just Select all.
  tester.pumpAndSettle();
  EXPECT_EQ(popup(), first);
  // Other items replace it.
  controller.setSelection({0, 3});
  tester.pumpAndSettle();
  ASSERT_TRUE(popup());
  EXPECT_NE(popup(), first);
  EXPECT_EQ(shownRows(), (QStringList{"Cut", "Copy", "Select all"}));
  // The two routes are the page and the new popup, so the replaced one has left the stack.
  EXPECT_EQ(nav->routes().size(), 2u) << "one popup at a time";
}

TEST_F(MenuFixture, NothingToOfferOpensNothingAndAGoneFieldTakesItsPopup) {
  show();
  focus();
  rightClick(0);
  EXPECT_FALSE(popup()) << "empty text and an empty clipboard: no route";
  EXPECT_FALSE(state().menuAnchors());

  controller.setText(QStringLiteral("text"));
  // Lays out the new text before at(1) asks for a caret position in it.
  tester.pump();
  // Taps directly because rightClick() would settle the tree and run the popup's entrance to its
  // end.
  mouse.tap(at(1), tk::kSecondaryButton);
  tester.pump();
  tester.pump(16ms);
  ASSERT_TRUE(popup()) << "opened after the frame that asked";
  // The field goes while its popup still enters; the popup goes after that frame.
  present->setValue(false);
  tester.pumpAndSettle();
  EXPECT_EQ(nav->routes().size(), 1u);
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

// Builds its own page around a SelectionArea instead of calling show(), then sets nav so that
// popup() works.
TEST_F(MenuFixture, SelectionAreaMenuSelectsAllAndCopies) {
  auto text = tk::make<tk::Text>(QStringLiteral("Static words to copy"));
  auto area = tk::make<SelectionArea>(tk::make<tk::Align>(tk::Alignment::topLeft(), text));
  // Points the area at the fixture's clipboard, where the last check reads the copied text.
  area->clipboard = &clipboard;
  auto page = std::make_shared<tk::PageRoute>([area](tk::BuildContext&) -> tk::WidgetRef { return area; });
  tester.pumpWidget(withKitWords(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page}))));
  nav = tester.findState<tk::NavigatorState>();
  // Looked up before a menu opens, since menu rows hold Text widgets too.
  auto* box = dynamic_cast<tk::RenderBox*>(tester.find([](tk::Element& e) { return dynamic_cast<const tk::Text*>(&e.widget()); })->renderObject());
  const QPointF middle = box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2));
  const auto pick = [&](const QString& label) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      // The ancestor check limits the match to rows of the open menu.
      return t && t->data == label && x.findAncestorStateOfType<PopupMenuState>();
    });
    // ASSERT_TRUE needs a function returning void, and a failure here leaves pick, not the whole
    // test.
    ASSERT_TRUE(e) << label.toStdString();
    auto* b = dynamic_cast<tk::RenderBox*>(e->renderObject());
    mouse.tap(b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2)));
    tester.pumpAndSettle();
  };
  mouse.tap(middle, tk::kSecondaryButton);
  tester.pumpAndSettle();
  EXPECT_EQ(shownRows(), (QStringList{"Select all"})) << "nothing selected: nothing to copy";
  pick(QStringLiteral("Select all"));
  EXPECT_FALSE(popup());
  mouse.tap(middle, tk::kSecondaryButton);
  tester.pumpAndSettle();
  // Select all stays on offer although everything is selected, unlike in the editable field's
  // menu.
  EXPECT_EQ(shownRows(), (QStringList{"Copy", "Select all"})) << "a right click keeps the selection";
  pick(QStringLiteral("Copy"));
  EXPECT_EQ(clipboard.text(), QStringLiteral("Static words to copy"));
}

}  // namespace
}  // namespace tavik
