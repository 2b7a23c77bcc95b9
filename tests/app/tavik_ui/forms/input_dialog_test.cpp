// The input dialog on a navigator, driven by keys and the pointer: submit and Enter with the
// validator, cancel, reset and the first action's word.
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "tests/app/tavik_ui/fields/field_fixture.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/pointer_tester.h"

namespace tavik {
namespace {

// Opens an InputDialog over an empty page and records how its route completed. The theme,
// clipboard, keys and text lookup come from FieldFixture; this class adds the navigator, the
// pointer and the outcome that tests read through closed() and result().
class DialogFixture : public FieldFixture {
 protected:
  // A page on a navigator, then `dialog` opened over it and settled.
  void open(std::shared_ptr<InputDialog> dialog) {
    dialog->clipboard = &clipboard;
    auto page = std::make_shared<tk::PageRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tk::SizedBox>(std::nullopt, std::nullopt); });
    tester.pumpWidget(withKitWords(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page}))));
    // Looked up again on each open(), because the state belongs to the tree that was just pumped.
    nav = tester.findState<tk::NavigatorState>();
    // The route also completes when the fixture's view goes; the outcome outlives it.
    outcome = std::make_shared<Outcome>();
    // The callback holds its own copy of the pointer, so a dialog from an earlier open() that
    // completes late writes to its own Outcome and not to the current one.
    showInputDialog(*nav, dialog).then([o = outcome](const std::optional<QString>& r) {
      o->closed = true;
      o->result = r;
    });
    // Lets the opening finish, so that later taps are aimed at resting positions.
    tester.pumpAndSettle();
  }
  InputDialogState& dialog() { return *tester.findState<InputDialogState>(); }
  // Finds the Text widget first, then the element holding that very object by address. Null if the
  // text is not shown or its render object is not a box.
  tk::RenderBox* boxShowing(const QString& text) {
    const tk::Text* t = textShowing(text);
    if (!t) return nullptr;
    return dynamic_cast<tk::RenderBox*>(tester.find([t](tk::Element& e) { return &e.widget() == t; })->renderObject());
  }
  void tapText(const QString& text) {
    tk::RenderBox* b = boxShowing(text);
    // A failed ASSERT returns from this helper only; the calling test goes on to its next line.
    ASSERT_TRUE(b) << text.toStdString();
    pointer.tap(b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2)));
    tester.pumpAndSettle();
  }
  void focusField() {
    tester.findState<tk::EditableTextState>()->focusNode().requestFocus();
    tester.pump(16ms);
  }
  // The validator trims before it checks, so a name of spaces alone is refused like an empty one;
  // nullopt means accepted.
  static std::shared_ptr<InputDialog> named(QString value) {
    auto d = tk::make<InputDialog>(QStringLiteral("Name"), std::move(value));
    d->hintText = QStringLiteral("Profile name");
    d->validator = [](const QString& v) { return v.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Empty")) : std::nullopt; };
    return d;
  }

  tk::NavigatorState* nav = nullptr;
  tk::PointerTester pointer{tester};
  // `closed` is kept apart from `result` because a cancelled dialog also completes with nullopt,
  // which alone would look like one still open.
  struct Outcome {
    bool closed = false;
    std::optional<QString> result;
  };
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
  bool closed() const { return outcome->closed; }
  const std::optional<QString>& result() const { return outcome->result; }
};

TEST_F(DialogFixture, SubmitAndEnterCloseWithTheTextOnlyOnceItValidates) {
  // Both passes use one fixture, so the second also shows that a dialog opens normally after an
  // earlier one has closed.
  for (const bool byEnter : {false, true}) {
    SCOPED_TRACE(byEnter ? "Enter" : "submit");
    open(named(QStringLiteral("old")));
    focusField();
    // Select all and delete: "old" becomes empty, which the validator refuses.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    const auto submit = [&] {
      if (byEnter) key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      else tapText(QStringLiteral("Submit"));
      tester.pumpAndSettle();
    };
    submit();
    EXPECT_FALSE(closed()) << "an empty name is refused";
    EXPECT_EQ(decorator()->decoration.errorText, QStringLiteral("Empty"));
    type("new");
    EXPECT_EQ(dialog().controller().text(), QStringLiteral("new"));
    EXPECT_FALSE(decorator()->decoration.errorText) << "the message follows each edit once shown";
    submit();
    EXPECT_TRUE(closed());
    EXPECT_EQ(result(), QStringLiteral("new"));
    // Only the page underneath is left, so the dialog's route is really gone and not just
    // completed.
    EXPECT_EQ(nav->routes().size(), 1u);
  }
}

TEST_F(DialogFixture, FirstActionCancelsOrResets) {
  struct Case {
    const char* name;
    std::optional<QString> resetValue;
    QString typed;
    QString word;
    std::optional<QString> result;
  };
  // Every row opens with "auto". Without a reset value an edit still offers Cancel; with one, the
  // word depends on whether the text differs from it. In the last row the typed x makes them
  // differ, and the result is the reset value "auto", not the edited text.
  for (const Case& c : {Case{"no reset value", std::nullopt, "x", "Cancel", std::nullopt},
                        Case{"text at the reset value", QStringLiteral("auto"), "", "Cancel", std::nullopt},
                        Case{"text changed from it", QStringLiteral("auto"), "x", "Reset", QStringLiteral("auto")}}) {
    SCOPED_TRACE(c.name);
    auto d = named(QStringLiteral("auto"));
    d->resetValue = c.resetValue;
    open(d);
    // Holds for every row, since the opening text is either equal to the reset value or has none
    // to be compared with.
    EXPECT_TRUE(textShowing(QStringLiteral("Cancel")));
    focusField();
    type(c.typed);
    EXPECT_TRUE(textShowing(c.word));
    tapText(c.word);
    EXPECT_TRUE(closed());
    EXPECT_EQ(result(), c.result);
  }
}

TEST_F(DialogFixture, ResetTurnsBackIntoCancelWhenTheTextReturns) {
  auto d = named(QStringLiteral("auto"));
  d->resetValue = QStringLiteral("auto");
  open(d);
  focusField();
  type("s");
  EXPECT_TRUE(dialog().offersReset());
  // Deleting the letter makes the text equal "auto" again. The offer follows this comparison, not
  // whether the field was ever edited.
  key(Qt::Key_Backspace);
  EXPECT_FALSE(dialog().offersReset());
  EXPECT_TRUE(textShowing(QStringLiteral("Cancel")));
}

TEST_F(DialogFixture, SelectAllFocusesTheFieldWithTheWholeText) {
  auto d = named(QStringLiteral("abc"));
  d->selectAll = true;
  d->maxLength = 5;
  open(d);
  // The range 0 to 3 covers all of "abc". focusField() is not called here, so the focus checked
  // next comes from the dialog itself.
  EXPECT_EQ(dialog().controller().selection(), (tk::TextSelection{0, 3}));
  EXPECT_TRUE(tester.findState<tk::EditableTextState>()->focusNode().hasFocus());
  // The first character replaces the selected "abc", and the sixth is dropped at the limit of 5,
  // leaving "12345".
  type("123456");
  EXPECT_EQ(dialog().controller().text(), QStringLiteral("12345")) << "the length limit is silent";
  EXPECT_FALSE(decorator()->decoration.counterText);
}

TEST_F(DialogFixture, SecretDialogHidesItsText) {
  auto d = named(QStringLiteral("key"));
  d->obscureText = true;
  open(d);
  EXPECT_TRUE(coreWidget().obscureText);
  EXPECT_EQ(coreWidget().maxLines, std::optional<int>(1));
  focusField();
  key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  tester.pumpAndSettle();
  // Hiding affects only what is displayed; the dialog still returns the plain text.
  EXPECT_EQ(result(), QStringLiteral("key"));
}

// The dialog is the kit's form alert: its title, the two actions, and the field filled and
// fully rounded as every form alert's fields are.
TEST_F(DialogFixture, ItIsAFormAlertWhoseFieldIsFilled) {
  open(named(QStringLiteral("old")));
  // Matching by dynamic_cast on the widget is what makes the static_cast below valid.
  tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const AlertDialog*>(&x.widget()) != nullptr; });
  ASSERT_TRUE(e);
  const auto& alert = static_cast<const AlertDialog&>(e->widget());
  EXPECT_TRUE(alert.isForm);
  EXPECT_EQ(alert.title, QStringLiteral("Name"));
  EXPECT_EQ(alert.actions.size(), 2u);
  tk::Element* field = tester.find([](tk::Element& x) { return dynamic_cast<const InputDecorator*>(&x.widget()) != nullptr; });
  ASSERT_TRUE(field);
  // Resolved from the field's own element, so it includes whatever the alert above it supplies.
  const InputDecorationThemeData look = inputDecorationThemeOf(*field);
  EXPECT_TRUE(look.filled);
  ASSERT_TRUE(look.border);
  EXPECT_EQ(look.border->borderRadius, tk::BorderRadius::circular(24));
}

}  // namespace
}  // namespace tavik
