/*
 * Checks URL rules first as plain functions, then through the form that uses them. The function
 * tests cover validation of one URL and the parsing, preview and error text of a batch. The form
 * tests open the dialog in single or batch-capable mode, act on its state and controllers, and
 * compare the banner, the row mark and the list the dialog returns.
 */
#include "app/common/form/named_url.h"
#include "app/common/ui/form/named_url_form.h"

#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "tests/app/common/form/form_view_fixture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

TEST(NamedUrlTest, UrlChecksOfTheSingleAndBatchModes) {
  const AppLocalizationsEn t;
  // One text with the error expected from each mode, where nullopt means accepted. In the last row
  // the prefix has 18 characters and 2049 - 18 = 2031 are appended, giving 2049: one over the
  // batch limit of 2048, yet accepted by the single check.
  struct Case {
    QString text;
    std::optional<QString> single, batch;
  } cases[] = {
      {u"  "_s, u"URL cannot be empty"_s, u"URL cannot be empty"_s},
      {u" https://a.example/sub "_s, std::nullopt, std::nullopt},
      {u"ftp://files.example"_s, std::nullopt, std::nullopt},
      {u"ws://a.example"_s, u"URL must be a URL"_s, u"URL must be a URL"_s},
      {u"https://"_s, u"URL must be a URL"_s, u"URL must be a URL"_s},
      {u"https://a.example/"_s + QString(2049 - 18, u'x'), std::nullopt, u"URL must be at most 2048 characters"_s},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters so that a failure on the 2049-character row stays readable.
    EXPECT_EQ(validateNamedUrl(c.text, u"URL"_s, {}, t), c.single) << c.text.left(40).toStdString();
    EXPECT_EQ(validateBatchUrl(c.text, u"URL"_s, {}, t), c.batch) << c.text.left(40).toStdString();
  }
  // A validator decides alone.
  const UrlValidator anything = [](const QString&) { return std::optional<QString>(); };
  // This text would fail the built-in URL check, so acceptance shows that a given validator
  // replaces that check.
  EXPECT_FALSE(validateNamedUrl(u"not a url"_s, u"URL"_s, anything, t));
}

TEST(NamedUrlTest, BatchParsePreviewAndErrors) {
  const AppLocalizationsEn t;
  // b.example is passed as already existing, so parsing leaves it out of the values and the
  // preview counts it as skipped.
  const BatchInput<QString> in = urlBatchInput(u"URL"_s, std::nullopt, {u"https://b.example"_s}, {}, t);
  EXPECT_EQ(in.hint, u"One URL per line"_s);
  const QString text = u"https://a.example\nhttps://b.example\nhttps://c.example"_s;
  const auto parsed = in.parse(text);
  EXPECT_EQ(parsed.values, (QList<QString>{u"https://a.example"_s, u"https://c.example"_s}));
  EXPECT_EQ(batchPreviewOf(text, parsed, t), u"2 to add, 1 skipped as existing"_s);
  EXPECT_FALSE(in.errorOf(t, parsed, true));
  // Two on a line split at spaces, a repeat counts once.
  EXPECT_EQ(in.parse(u"https://a.example https://d.example\nhttps://a.example"_s).values,
            (QList<QString>{u"https://a.example"_s, u"https://d.example"_s}));
  // Five bad lines: the first three, by line.
  const auto bad = in.parse(u"a\nb\nhttps://ok.example\nc\nd\ne"_s);
  EXPECT_EQ(in.errorOf(t, bad, false), u"Line 1: URL must be a URL\nLine 2: URL must be a URL\nLine 4: URL must be a URL"_s);
  // Empty: no error before a submit, the empty message after one; no preview for blank text.
  const auto empty = in.parse(QString());
  EXPECT_FALSE(in.errorOf(t, empty, false));
  EXPECT_EQ(in.errorOf(t, empty, true), u"URL cannot be empty"_s);
  EXPECT_FALSE(batchPreviewOf(u"  "_s, empty, t));
}

class NamedUrlFormTest : public FormViewTest {
 protected:
  void open(bool batch, tk::Brightness b = tk::Brightness::light) {
    showHome(b);
    // The batch-capable dialog returns a list and the single one a lone value, which is wrapped in
    // a list so both kinds of test compare the same member. A dialog closed without a value leaves
    // result unset in single mode.
    if (batch) {
      showNamedUrlsForm(context(), {u"https://b.example"_s}, u"Add rule providers"_s, {})
          .then([this](const std::optional<QList<NamedUrl>>& r) { result = r; });
    } else {
      showNamedUrlForm(context(), u"Add profile"_s).then([this](const std::optional<NamedUrl>& r) {
        if (r) result = QList<NamedUrl>{*r};
      });
    }
    tester.pumpAndSettle();
  }
  NamedUrlFormState& form() { return *tester.findState<NamedUrlFormState>(); }
  std::optional<QString> banner() {
    const FormPage* page = findWidget<FormPage>();
    return page ? page->error : std::nullopt;
  }
  // Looks at the first row titled URL. It is also false when there is no such row, so a false
  // result alone does not prove that the row is shown.
  bool urlRowMarked() {
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(FormRow); }))
      if (static_cast<const FormRow&>(e->widget()).title == u"URL"_s) return static_cast<const FormRow&>(e->widget()).hasError;
    return false;
  }
  std::optional<QList<NamedUrl>> result;
};

TEST_F(NamedUrlFormTest, AnEmptyUrlIsShownAfterSubmitAndClearsAsTheUserTypes) {
  open(false);
  EXPECT_FALSE(barAction(u"Batch import"_s)) << "no batch mode offered";
  form().handleSubmit();
  tester.pumpAndSettle();
  EXPECT_EQ(banner(), u"URL cannot be empty"_s);
  EXPECT_TRUE(urlRowMarked());
  type(u"https://a.example/sub"_s);  // the URL field has the focus from the start
  EXPECT_FALSE(banner());
  EXPECT_FALSE(urlRowMarked());
  // Set with surrounding spaces to show that the returned label is trimmed.
  form().labelController().setText(u"  Home  "_s);
  form().handleSubmit();
  tester.pumpAndSettle();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (QList<NamedUrl>{{QString(), u"Home"_s, u"https://a.example/sub"_s}}));
}

TEST_F(NamedUrlFormTest, ThreeLinesWithOneExistingPreviewTwoAndSubmitTwo) {
  open(true);
  form().urlController().setText(u" https://a.example "_s);
  pressBarAction(u"Batch import"_s);
  ASSERT_TRUE(form().batch());
  EXPECT_EQ(form().batchController().text(), u"https://a.example"_s) << "the single mode's URL carries over";
  EXPECT_TRUE(showsText(u"Batch import"_s));
  EXPECT_TRUE(showsText(u"1 to add, 0 skipped as existing"_s));
  // The leading newline continues after the URL carried over from single mode. That makes three
  // lines, one of them existing, hence 2 to add and 1 skipped.
  type(u"\nhttps://b.example\nhttps://c.example"_s);
  EXPECT_TRUE(showsText(u"2 to add, 1 skipped as existing"_s));
  pressBarAction(u"Submit"_s);
  if (!result && findTappable(u"Submit"_s)) tap(u"Submit"_s);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (QList<NamedUrl>{{QString(), QString(), u"https://a.example"_s}, {QString(), QString(), u"https://c.example"_s}}));
}

TEST_F(NamedUrlFormTest, AnEmptyBatchShowsNothingUntilSubmitted) {
  open(true);
  form().toggleBatch();
  tester.pumpAndSettle();
  EXPECT_FALSE(banner());
  // A blank batch has no preview line at all, not one reading 0 to add.
  EXPECT_FALSE(showsText(u"to add"_s));
  form().handleSubmit();
  tester.pumpAndSettle();
  EXPECT_EQ(banner(), u"URL cannot be empty"_s);
  EXPECT_FALSE(result);
  form().toggleBatch();
  tester.pumpAndSettle();
  EXPECT_FALSE(banner()) << "switching modes starts over";
}

TEST_F(NamedUrlFormTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open(true, b);
    form().toggleBatch();
    // One new, one existing and one bad line, so the submit is refused and the form stays open to
    // be rendered with its error.
    form().batchController().setText(u"https://a.example\nhttps://b.example\nnot a url"_s);
    // The controller is set from code here, so the change handler is called by hand with the new
    // text.
    form().handleBatchChanged(form().batchController().text());
    form().handleSubmit();
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "batch_urls_dark" : "batch_urls_light");
  }
}

}  // namespace
}  // namespace ov::testing
