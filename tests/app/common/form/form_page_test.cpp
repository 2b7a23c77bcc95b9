/*
 * Builds form pages, rows and fields inside a real app tree and checks them by reading back
 * widgets, render sizes, semantics nodes and states. Every test goes through show(), which wraps a
 * widget in the themed app with English messages and settles it, so later lookups see a finished
 * layout. The fixture owns the text controllers that the fields only point to, and the provider
 * container is set before each test and removed after the tree is emptied. Two picture references
 * cover the whole page in light and dark, and a derived fixture measures where a placeholder ends.
 */
#include "app/common/ui/form/form_page.h"

#include "tests/app/common/form/form_view_fixture.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/error_banner.h"
#include "app/common/ui/form/custom_issue_views.h"
#include "app/common/ui/form/form_row.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/rows/separators.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/box.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/text.h"

#include <cmath>
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

class FormPageTest : public ::testing::Test {
 protected:
  // A new container for each test keeps provider state from carrying over into the next one.
  void SetUp() override { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  void TearDown() override {
    // The order matters: the tree goes first, while the container is still set and the controllers
    // are alive, so whatever the widgets release on the way out can still reach both. Focus then
    // returns to the root scope, because the focus manager is shared by all tests in the process.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }
  void show(tk::WidgetRef home, tk::Brightness brightness = tk::Brightness::light) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->home = std::move(home);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the app's home is read when it first builds
    // The locale is fixed to English, so expected texts such as "Save" do not depend on the
    // machine's language.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // Matches the exact type, so a widget of a class derived from W is passed over. The pointer
  // belongs to the tree and is null when nothing matches.
  template <class W>
  const W* widgetOf() {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(W); });
    return e ? static_cast<const W*>(&e->widget()) : nullptr;
  }
  // A key that is not in the tree gives -1 by -1, which keeps a check for height 0 from passing on
  // a widget that was never built.
  QSizeF sizeOf(const tk::GlobalKeyRef& key) {
    tk::Element* e = key->currentElement();
    return e ? static_cast<tk::RenderBox*>(e->findRenderObject())->size() : QSizeF(-1, -1);
  }

  tk::ViewTester tester{QSizeF(400, 700)};
  // Declared after the tester and so destroyed before it; the fields pointing here have to be
  // unmounted by TearDown first.
  tk::TextEditingController name, password;
};

// A page with the rows Name, Type and Password in a titled section and a long single row in a
// second one. The controllers are borrowed and must outlive the tree. Any error text, whatever it
// says, fills the banner and also marks the Name row; std::nullopt does neither.
std::shared_ptr<FormPage> groupForm(tk::TextEditingController& name, tk::TextEditingController& password,
                                    std::optional<QString> error) {
  auto field = tk::make<FormRowTextField>();
  field->controller = &name;
  field->hintText = u"Required"_s;
  auto nameRow = tk::make<FormRow>(u"Name"_s);
  nameRow->trailing = field;
  nameRow->hasError = error.has_value();
  auto secret = tk::make<FormRowSecretTextField>();
  secret->controller = &password;
  secret->hintText = u"Optional"_s;
  auto passwordRow = tk::make<FormRow>(u"Password"_s);
  passwordRow->trailing = secret;
  auto typeRow = tk::make<FormRow>(u"Type"_s);
  typeRow->trailing = tk::make<tk::Text>(u"url-test"_s);
  auto remove = tk::make<FormRow>(u"Delete this group and every reference to it in the rules"_s);
  auto page = tk::make<FormPage>(
      u"Edit group"_s,
      std::vector<tk::WidgetRef>{tavik::generateSection({nameRow, typeRow, passwordRow}, {.atTop = true, .footer = std::nullopt, .last = false, .title = u"Basic"_s}),
                                 tavik::generateSection({remove}, {.atTop = false, .footer = std::nullopt, .last = true, .title = std::nullopt})});
  page->onSave = [] {};
  page->error = std::move(error);
  return page;
}

TEST_F(FormPageTest, WhileLoadingTheSaveButtonShowsProgressAndIgnoresPresses) {
  int saves = 0;
  auto page = tk::make<FormPage>(u"Edit"_s, std::vector<tk::WidgetRef>{});
  page->onSave = [&] { ++saves; };
  show(page);
  const FormPage* shown = widgetOf<FormPage>();
  ASSERT_TRUE(shown);
  // The element serves as the build context that saveButton() needs, which is why the page has to
  // be shown before the button's data can be asked for.
  tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(FormPage); });
  const auto idle = shown->saveButton(*e);
  EXPECT_TRUE(idle.onPressed);
  EXPECT_EQ(idle.tooltip, u"Save"_s);
  idle.onPressed();
  EXPECT_EQ(saves, 1);

  // The page is changed in place and not pumped again: saveButton() works from the fields as they
  // are when it is called, so the second result differs without a rebuild.
  page->isLoading = true;
  page->saveLabel = u"Apply"_s;
  const auto loading = page->saveButton(*e);
  EXPECT_TRUE(loading.isLoading);
  // An empty callback is what makes presses do nothing, even though onSave is still set on the
  // page.
  EXPECT_FALSE(loading.onPressed);
  EXPECT_EQ(loading.tooltip, u"Apply"_s);
}

TEST_F(FormPageTest, WithoutAnErrorTheBannerTakesNoHeight) {
  show(groupForm(name, password, std::nullopt));
  // The banner has to be found first: it stays in the tree without an error and collapses to
  // height 0 instead of being left out.
  tk::Element* banner = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(ErrorBanner); });
  ASSERT_TRUE(banner);
  EXPECT_EQ(static_cast<tk::RenderBox*>(banner->findRenderObject())->size().height(), 0);
}

// Both rows have the same title and the same 360 width, and only the first has a value. Any
// difference between the two label widths therefore comes from the value's presence.
TEST_F(FormPageTest, ARowWithAValueKeepsItsTitleToHalfOfTheWidthLeft) {
  auto row = tk::make<FormRow>(u"A title long enough to want every pixel of the row for itself"_s);
  row->trailing = tk::make<tk::Text>(u"a value that is long as well and has to be cut"_s);
  auto bare = tk::make<FormRow>(u"A title long enough to want every pixel of the row for itself"_s);
  show(tk::make<tk::Center>(tk::make<tk::SizedBox>(
      360.0, std::nullopt,
      tk::make<tk::Column>(std::vector<tk::WidgetRef>{tavik::generateGroup({row}), tavik::generateGroup({bare})}))));
  const auto labels = tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::TooltipLabel); });
  ASSERT_EQ(labels.size(), 2u);
  // Elements come in tree order, so labels[0] is the title beside the value and labels[1] the one
  // that has the row to itself.
  const double withValue = static_cast<tk::RenderBox*>(labels[0]->findRenderObject())->size().width();
  const double alone = static_cast<tk::RenderBox*>(labels[1]->findRenderObject())->size().width();
  EXPECT_GT(withValue, 0);
  // Without this check a title that was short anyway would pass the limit below; being narrower
  // than its twin shows that it was really cut back.
  EXPECT_LT(withValue, alone);
  // The row's content is narrower than 360 by the row's own padding.
  EXPECT_LE(withValue, (360 - FormRow::kGap) / 2);
}

// A value row is one list row tall (no vertical padding around the value area) and its value
// text keeps to one line; every row but the group's last draws its separator.
TEST_F(FormPageTest, AValueRowIsOneRowTallWithItsTextOnOneLine) {
  const QString longValue = u"a value long enough to need several lines of the row if it were let wrap at all"_s;
  auto valueRow = tk::make<FormRow>(u"Type"_s);
  valueRow->trailing = tk::make<tk::Text>(longValue);
  auto shortRow = tk::make<FormRow>(u"Mode"_s);
  shortRow->trailing = tk::make<tk::Text>(u"rule"_s);
  auto bare = tk::make<FormRow>(u"Delete"_s);
  double rowHeight = 0;
  // The expected height can only be read from a context below the app's MeasureScope, so a builder
  // stores it while it builds the group. It captures locals by reference and must not build again
  // after the test body ends.
  auto probe = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    rowHeight = tavik::MeasureScope::of(c).listRowHeight();
    return tavik::generateGroup({valueRow, shortRow, bare});
  });
  show(tk::make<tk::Center>(tk::make<tk::SizedBox>(360.0, std::nullopt, probe)));
  ASSERT_GT(rowHeight, 0);
  const auto items = tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::DecorationListItem); });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NEAR(static_cast<tk::RenderBox*>(items[0]->findRenderObject())->size().height(), rowHeight, 0.5);
  // Finds a text by its full string, also when it is painted cut off, and gives -1 when there is
  // none.
  const auto textHeight = [&](const QString& text) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == text;
    });
    return e ? static_cast<tk::RenderBox*>(e->findRenderObject())->size().height() : -1.0;
  };
  // Needed before the comparison below: if both texts were missing, both heights would be -1 and
  // count as equal.
  EXPECT_GT(textHeight(u"rule"_s), 0);
  EXPECT_EQ(textHeight(longValue), textHeight(u"rule"_s));
  const auto separators = tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::ListRowSeparator); });
  ASSERT_EQ(separators.size(), 3u);
  std::vector<bool> drawn;
  for (tk::Element* e : separators) drawn.push_back(static_cast<const tavik::ListRowSeparator&>(e->widget()).separated);
  // The last row has a separator widget too, with `separated` false, so three are found and two
  // are drawn.
  EXPECT_EQ(drawn, (std::vector<bool>{true, true, false}));
}

// A reader hears a row's field by the row's title.
TEST_F(FormPageTest, AFieldInAFormRowIsNamedByTheRow) {
  auto field = tk::make<FormRowTextField>();
  field->controller = &name;  // the fixture's: it outlives the tree
  field->hintText = u"Required"_s;
  auto row = tk::make<FormRow>(u"URL"_s);
  row->trailing = field;
  show(tavik::generateGroup({row}));
  // The node found below points into this tree, so the tree has to be kept in a variable for as
  // long as the node is used.
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  const tk::SemanticsNode* f = tree.find([](const tk::SemanticsNode& x) { return x.isTextField; });
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->label, u"URL"_s);
}

// What the value fields tell the input method: a plain field its kind, enter key and
// correction as given; the secret field neither corrects nor suggests.
TEST_F(FormPageTest, TheValueFieldsPassTheirKindOfTextToTheEditor) {
  auto port = tk::make<FormRowTextField>();
  port->controller = &name;
  port->keyboardType = tk::TextInputType::number;
  port->textInputAction = tk::TextInputAction::next;
  port->autocorrect = false;
  auto portRow = tk::make<FormRow>(u"Port"_s);
  portRow->trailing = port;
  auto secret = tk::make<FormRowSecretTextField>();
  secret->controller = &password;
  secret->textInputAction = tk::TextInputAction::done;
  auto secretRow = tk::make<FormRow>(u"Password"_s);
  secretRow->trailing = secret;
  show(tavik::generateGroup({portRow, secretRow}));
  // Searching by state finds the editor inside both kinds of field, whatever widgets each wraps
  // around it. The static_cast in the loop below relies on this filter.
  const auto cores = tester.findAll([](tk::Element& e) { return dynamic_cast<const tk::EditableTextState*>(e.stateBase()) != nullptr; });
  ASSERT_EQ(cores.size(), 2u);
  // In row order. The port field's kind, enter key and correction were set above; the secret field
  // was given only its enter key, so the rest of its line comes from the widget itself.
  const tk::TextInputConfiguration expected[] = {
      {tk::TextInputType::number, tk::TextInputAction::next, false, false, true},
      {tk::TextInputType::text, tk::TextInputAction::done, true, false, false},
  };
  for (size_t i = 0; i < cores.size(); ++i)
    EXPECT_EQ(static_cast<tk::EditableTextState*>(cores[i]->stateBase())->inputConfiguration(), expected[i]) << i;
}

TEST_F(FormPageTest, TheRowNamedByAProblemIsDrawnInTheErrorColours) {
  // groupForm() marks the first row because an error is present, not by reading the message.
  show(groupForm(name, password, u"The name is empty"_s));
  const auto items = tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::DecorationListItem); });
  ASSERT_FALSE(items.empty());
  EXPECT_TRUE(static_cast<const tavik::DecorationListItem&>(items[0]->widget()).emphasized);
  EXPECT_FALSE(static_cast<const tavik::DecorationListItem&>(items[1]->widget()).emphasized);
}

TEST_F(FormPageTest, TheSecretFieldStartsMaskedAndTogglesWithoutLosingTheText) {
  // Set before the page is shown, so the field starts out with text that toggling could lose.
  password.setText(u"hunter2"_s);
  show(groupForm(name, password, std::nullopt));
  auto* secret = tester.findState<FormRowSecretTextFieldState>();
  ASSERT_TRUE(secret);
  EXPECT_TRUE(secret->obscured());
  // Looks the button up on each call, since a toggle rebuilds it with another tooltip.
  const auto tooltip = [&] {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::IconButton); });
    return e ? static_cast<const tavik::IconButton&>(e->widget()).tooltip : QString();
  };
  EXPECT_EQ(tooltip(), u"Show password"_s);
  secret->toggle();
  // The state flips in toggle(), but the new tooltip is only in the tree after a frame.
  tester.pumpAndSettle();
  EXPECT_FALSE(secret->obscured());
  EXPECT_EQ(tooltip(), u"Hide password"_s);
  EXPECT_EQ(password.text(), u"hunter2"_s);
}

TEST_F(FormPageTest, TheIssuesBannerShowsNothingWithoutIssuesAndBulletsForSeveral) {
  auto key = tk::makeGlobalKey();
  // The same key serves both banners below. That works because show() empties the tree before it
  // builds the next home, so the key is never in two places.
  const auto banner = [&](QList<CustomIssue> issues) {
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<CustomIssuesBanner>(std::move(issues), key)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  };
  show(banner({}));
  EXPECT_EQ(sizeOf(key).height(), 0);
  show(banner({ReservedNameIssue{u"REJECT"_s}, EmptyNameIssue{}}));
  // Higher than 40 stands for a banner with content; the exact height is left to the fonts and
  // theme.
  EXPECT_GT(sizeOf(key).height(), 40);
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  // Both problems must sit in one node's label, in the order they were given and each behind a
  // bullet.
  EXPECT_TRUE(tree.find([](const tk::SemanticsNode& n) {
    return n.label.contains(u"\u2022 REJECT is a built-in policy name and cannot be used here\n\u2022 The name is empty"_s);
  }));
}

TEST_F(FormPageTest, Pictures) {
  name.setText(u"Auto"_s);
  password.setText(u"secret"_s);
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // The error is given with its bullets already in the text, and the pictures also show the Name
    // row in its error state.
    show(groupForm(name, password, u"\u2022 The name Auto is already used by another proxy or proxy group\n"
                                   u"\u2022 These proxies or policies do not exist: HK"_s),
         b);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "form_page_dark" : "form_page_light");
  }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// An empty field in a 200-wide value area: how far its placeholder's box reaches past the
// area's end edge. The field is shifted 3 toward the end and the placeholder padded 3 at its
// end, so it ends where the area ends, 3 short of typed text.
class FormRowTextFieldTest : public FormPageTest {
 protected:
  // Positive means past the end edge, negative short of it, whichever side the end is on. With an
  // area from 100 to 300, a placeholder ending at 303 gives 3 in ltr; in rtl one starting at 97
  // gives 100 - 97 = 3.
  double endOverhang(tk::TextDirection direction) {
    tk::TextEditingController controller;
    auto field = tk::make<FormRowTextField>();
    field->controller = &controller;
    field->hintText = u"Required"_s;
    auto area = tk::makeGlobalKey();
    // Placed below the app, so this direction overrides the one the app sets for its locale.
    show(tk::make<tk::Directionality>(
        direction, tk::make<tk::Center>(tk::make<tk::SizedBox>(200.0, 40.0, field, area))));
    auto* box = static_cast<tk::RenderBox*>(area->currentElement()->findRenderObject());
    const QRectF areaRect(box->localToGlobal(QPointF()), box->size());
    tk::Element* label = tester.find([&](tk::Element& x) {
      const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == u"Required"_s;
    });
    // NaN marks a missing placeholder, as every ordinary number, 0 and negatives included, is a
    // possible measurement.
    if (!label) return std::nan("");
    auto* shown = static_cast<tk::RenderBox*>(label->findRenderObject());
    const QRectF rect(shown->localToGlobal(QPointF()), shown->size());
    // The field still points at the local controller, which ends with this function, so the tree
    // is emptied here and not left to TearDown.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    return direction == tk::TextDirection::ltr ? rect.right() - areaRect.right() : areaRect.left() - rect.left();
  }
};

TEST_F(FormRowTextFieldTest, ThePlaceholderEndsAtTheValueAreasEndInEitherDirection) {
  for (const auto direction : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    SCOPED_TRACE(direction == tk::TextDirection::ltr ? "ltr" : "rtl");
    const double hint = endOverhang(direction);
    // Checked on its own so that a missing placeholder is reported as such and not as a wrong
    // distance.
    ASSERT_FALSE(std::isnan(hint));
    EXPECT_NEAR(hint, 0, 0.5);
  }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

TEST_F(FormPageTest, InAFormSheetTheSaveActionIsAFootPairWithCancel) {
  // Only the size is replaced, the other media values stay as the tester has them. It has to
  // happen before the sheet opens, since the width decides which form it takes.
  tk::MediaQueryData media = tester.mediaData();
  media.size = QSizeF(1000, 700);  // a desktop-sized view, where forms open as form sheets
  tester.setMediaData(media);
  // Filled in by ContextProbe when show() builds it; still null would mean the home page was never
  // built.
  tk::BuildContext* home = nullptr;
  show(tk::make<ContextProbe>(&home));
  ASSERT_TRUE(home);
  int saves = 0;
  tavik::showFormSheet(*home, [&](tk::BuildContext&) -> tk::WidgetRef {
    auto page = tk::make<FormPage>(u"Add rule"_s, std::vector<tk::WidgetRef>{});
    page->onSave = [&] { ++saves; };
    return page;
  });
  tester.pumpAndSettle();
  const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
  const tk::SemanticsNode* cancel = tree.find([](const tk::SemanticsNode& n) { return n.label == u"Cancel"_s; });
  // Asking for a tap handler skips plain text that happens to read "Save".
  const tk::SemanticsNode* save = tree.find([](const tk::SemanticsNode& n) { return n.label == u"Save"_s && n.hasTap(); });
  ASSERT_TRUE(cancel);
  ASSERT_TRUE(save);
  save->onTap();
  tester.pumpAndSettle();
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace ov::testing
