// The condition filter views over the connection and DNS controllers: the block's rows (fields
// in order, alternatives in one row, each exclusion alone, facets without a field last), the
// filter row's block and status count, and the condition dialog's drafting, suggestions and
// submission.
#include "app/features/connection/ui/condition_dialog.h"
#include "app/features/connection/ui/filter_row.h"
#include "tests/app/features/connection_ui/detail_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

using Condition = ConnectionFilters::Condition;
using Item = ConditionFilterAccess::Item;

// The App facet, its counts and its suggestions are driven by metadata.process here, so two
// trackers with different ids and the same process count as two connections of one app.
TrackerInfo app(const QString& id, const QString& process) {
  TrackerInfo info = connection(id);
  info.metadata.process = process;
  return info;
}

struct FiltersTest : DetailViewFixture {
  std::unique_ptr<ConnectionFilters> filters = connectionFilters();
  // Built from *filters, so it must stay declared after that member. Both look at the same
  // controller: a test may change filters directly and read the result through access, or remove
  // through access and check filters.
  std::shared_ptr<ConditionFilterAccess> access = ConditionFilterAccess::of(*filters);

  // Flattens the block into one string per row so a test can compare whole rows. Two host
  // alternatives become "Host: Contains a or Contains b"; a row without a label starts with ": ".
  QStringList rowText() {
    QStringList out;
    for (const ConditionFilterAccess::Row& row : access->rows()) {
      QStringList items;
      // The + binds tighter than the <<, so " (fixed)" is joined to its own item before that item
      // enters the list. An item without an operator is written as its bare value.
      for (const Item& i : row.items) items << (i.op.isEmpty() ? i.value : i.op + QLatin1Char(' ') + i.value) + (i.editable ? "" : " (fixed)");
      out << row.label + QStringLiteral(": ") + items.join(QStringLiteral(" or "));
    }
    return out;
  }
  // Keys go to the focus manager and not to a named field, so the dialog's value field must
  // already hold the focus. A frame is pumped after each character, letting the field take one
  // before the next arrives.
  void type(const QString& text) {
    for (const QChar ch : text) {
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, 0, Qt::NoModifier, QString(ch)});
      tester.pump();
    }
    tester.pumpAndSettle();
  }
  void key(int k) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, Qt::NoModifier, {}});
    tester.pumpAndSettle();
  }
  // Deletes backwards one key at a time, so count has to match the text that is there: 6 for
  // "chrome", 4 for two quotes between two spaces.
  void erase(int count) {
    for (int i = 0; i < count; ++i) key(Qt::Key_Backspace);
  }
  bool tapTextView(const QString& text) {
    const std::optional<QPointF> at = textAt(text);
    if (!at) return false;
    // Steps slightly in from the point textAt gives, so the tap does not sit on the edge of the
    // text.
    pointer.tap(*at + QPointF(2, 2));
    tester.pumpAndSettle();
    return true;
  }
  // The labels under the nodes marked checked.
  QStringList checkedLabels() {
    QStringList out;
    std::function<void(const tk::SemanticsNode&, bool)> walk = [&](const tk::SemanticsNode& n, bool under) {
      // Being checked is passed down the tree, because the label may sit on a descendant of the
      // checked node and not on the node itself.
      const bool on = under || n.checked == true;
      if (on && !n.label.isEmpty()) out << n.label;
      for (const tk::SemanticsNode& c : n.children) walk(c, on);
    };
    walk(tree(), false);
    return out;
  }
  bool enabledButton(const QString& label) {
    // n points into t, so the tree has to be kept in a local until the return. A label that
    // matches no button gives false as well, the same answer as a disabled button.
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* n = t.find([&](const tk::SemanticsNode& x) { return x.isButton && x.label == label; });
    return n && n->isEnabled;
  }
  // Opens the dialog from the filter row's add button or a chip, over the page.
  void openDialog(std::optional<ConditionFilterAccess::Source> editing = std::nullopt,
                  tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<tk::Builder>([this](tk::BuildContext& c) {
      // The dialog needs a context from inside the mounted page. Building the page stores it here,
      // which is why show must run before showConditionDialog.
      opener = &c;
      return tk::WidgetRef(tk::make<ConditionFilterRow>(access));
    }), brightness);
    showConditionDialog(*opener, access, editing);
    tester.pumpAndSettle();
  }
  tk::BuildContext* opener = nullptr;
};

TEST_F(FiltersTest, BlockRowsFollowTheFieldsWithExclusionsAloneAndFieldlessFacetsLast) {
  // The entries go in out of order on purpose, so the expected row order cannot come from
  // insertion. Seven entries make five rows: a and b share one, x and y take one each, curl and
  // chrome share one, and the mitm facet stands last.
  filters->add(RecordFilter{RecordFacetKind::mitm, u"decrypted"_qs});
  filters->addCondition(Condition(ConnectionField::app, u"curl"_qs));
  filters->addCondition(Condition(ConnectionField::host, u"a"_qs));
  filters->add(RecordFilter{RecordFacetKind::app, u"chrome"_qs});
  filters->addCondition(Condition(ConnectionField::host, u"b"_qs));
  filters->addCondition(Condition(ConnectionField::host, u"x"_qs, true));
  filters->addCondition(Condition(ConnectionField::host, u"y"_qs, true, ConditionMatch::equals));
  const QStringList rows = rowText();
  ASSERT_EQ(rows.size(), 5) << rows.join(u'\n').toStdString();
  EXPECT_EQ(rows[0], u"Host: Contains a or Contains b"_qs);
  EXPECT_EQ(rows[1], u"Host: Excludes x"_qs) << "exclusions are never alternatives of one another";
  EXPECT_EQ(rows[2], u"Host: Not equal y"_qs);
  // The facet filter leads its row although chrome was added after curl.
  EXPECT_EQ(rows[3], u"App: Equals chrome or Contains curl"_qs) << "the facet filter first, as an equality";
  EXPECT_TRUE(rows[4].startsWith(u": "_qs) && rows[4].endsWith(u"(fixed)"_qs)) << "no field, no title, no editing: " << rows[4].toStdString();

  // Removes host "b", the second alternative of the first row. The rows are read again for the
  // next removal, so its position is taken from the block as it then stands. Of the five
  // conditions four remain; facet filters are not counted among them.
  access->remove(access->rows()[0].items[1].source);
  access->remove(access->rows().back().items[0].source);
  EXPECT_EQ(filters->conditions().size(), 4);
  EXPECT_FALSE(filters->filters().contains(RecordFilter{RecordFacetKind::mitm, u"decrypted"_qs}));
}

TEST_F(FiltersTest, TheRowShowsTheBlockWhileAnythingFiltersAndClearAllEndsIt) {
  filters->offer({app("a", "curl"), app("b", "curl"), app("c", "chrome")});
  show(tk::make<ConditionFilterRow>(access));
  EXPECT_FALSE(shows(u"Any in a row, every row"_qs));
  EXPECT_TRUE(shows(u"All"_qs) && shows(u"3"_qs)) << labels().toStdString();

  filters->addCondition(Condition(ConnectionField::host, u"a"_qs));
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Any in a row, every row"_qs)) << "the controller's change shows the block";
  // The offered list shrinks from three connections to one while the conditions stay untouched, so
  // a row that listened only for filter changes would still show 3.
  filters->offer({app("a", "curl")});
  tester.pumpAndSettle();
  EXPECT_FALSE(shows(u"3"_qs)) << "new counts reach the status button without the controller notifying: " << labels().toStdString();

  ASSERT_TRUE(tapButton(u"Clear all"_qs));
  EXPECT_TRUE(filters->conditions().isEmpty());
  EXPECT_FALSE(shows(u"Any in a row, every row"_qs));
}

TEST_F(FiltersTest, EditingAnAppFacetStartsFromItAndSavingAnotherValueTurnsItIntoACondition) {
  filters->offer({app("a", "curl"), app("b", "curl"), app("c", "chrome")});
  const RecordFilter chrome{RecordFacetKind::app, u"chrome"_qs};
  filters->add(chrome);
  // A source names the entry being edited: the condition part is empty here and the facet filter
  // is set, so saving has to replace that facet.
  openDialog(ConditionFilterAccess::Source{std::nullopt, chrome});
  EXPECT_TRUE(shows(u"Edit condition"_qs)) << labels().toStdString();
  EXPECT_EQ(checkedLabels(), (QStringList{u"App"_qs, u"Equals"_qs})) << "the field and operator of the facet filter";
  EXPECT_FALSE(textAt(u"curl"_qs)) << "suggestions hold the typed text";
  // Six backspaces empty the field of "chrome". Only then can "curl" be suggested, since it does
  // not contain the old text.
  erase(6);
  ASSERT_TRUE(tapTextView(u"curl"_qs)) << "the suggestion puts its value in: " << labels().toStdString();
  ASSERT_TRUE(tapButton(u"Save"_qs));
  EXPECT_FALSE(filters->filters().contains(chrome));
  // The false means not an exclusion. The result keeps the Equals operator the dialog started
  // with, where a condition built without a match argument would be a Contains.
  EXPECT_EQ(filters->conditions(), (QList<Condition>{Condition(ConnectionField::app, u"curl"_qs, false, ConditionMatch::equals)}));
  EXPECT_FALSE(shows(u"Edit condition"_qs)) << "the dialog closed";
}

TEST_F(FiltersTest, AValueOfSpacesAndQuotesDraftsNothing) {
  filters->offer({app("a", "curl")});
  openDialog();
  EXPECT_TRUE(shows(u"Add condition"_qs));
  EXPECT_TRUE(shows(u"Connections shown: 1"_qs)) << "an empty value counts what the list shows now: " << labels().toStdString();
  type(u" \"\" "_qs);
  EXPECT_FALSE(enabledButton(u"Add"_qs)) << labels().toStdString();
  // Return reaches submission without the button, so it is tried separately from the disabled Add.
  key(Qt::Key_Return);
  EXPECT_TRUE(filters->conditions().isEmpty()) << "done does nothing without a draft";
  erase(4);
  type(u"zz"_qs);
  EXPECT_TRUE(shows(u"Connections shown: 0"_qs)) << labels().toStdString();
  ASSERT_TRUE(tapButton(u"Add"_qs));
  // Nothing was chosen besides the value, so this also fixes the dialog's defaults: the host
  // field, including, with a Contains match.
  EXPECT_EQ(filters->conditions(), (QList<Condition>{Condition(ConnectionField::host, u"zz"_qs)}));
}

TEST_F(FiltersTest, FiveValuesSuggestTheFourMostFrequent) {
  QList<TrackerInfo> offered;
  const QStringList apps{u"a1"_qs, u"a2"_qs, u"a3"_qs, u"a4"_qs, u"a5"_qs};
  // App number i is offered i + 1 times: a1 once, a2 twice, up to a5 five times, 15 connections in
  // all. The ids run from "0-0" to "4-4" and differ, so each one counts.
  for (int i = 0; i < apps.size(); ++i)
    for (int n = 0; n <= i; ++n) offered.append(app(QStringLiteral("%1-%2").arg(i).arg(n), apps[i]));
  filters->offer(offered);
  openDialog();
  ASSERT_TRUE(tapTextView(u"App"_qs));
  // All five names contain "a", so the text rules none of them out and only the limit of four can
  // drop a1.
  type(u"a"_qs);
  for (const QString& shown : {u"a5"_qs, u"a4"_qs, u"a3"_qs, u"a2"_qs}) EXPECT_TRUE(textAt(shown)) << shown.toStdString();
  EXPECT_FALSE(textAt(u"a1"_qs)) << "the least frequent of five is left out";
}

TEST_F(FiltersTest, Pictures) {
  filters->offer({app("a", "curl"), app("b", "curl"), app("c", "chrome")});
  filters->addCondition(Condition(ConnectionField::host, u"example"_qs));
  filters->addCondition(Condition(ConnectionField::host, u"test"_qs));
  filters->add(RecordFilter{RecordFacetKind::app, u"curl"_qs});
  for (const auto& [brightness, row, dialog] :
       {std::tuple{tk::Brightness::light, "filter_row_light", "condition_dialog_light"},
        std::tuple{tk::Brightness::dark, "filter_row_dark", "condition_dialog_dark"}}) {
    show(tk::make<ConditionFilterRow>(access), brightness);
    // Only the top left 420 by 260 pixels are compared, the part that holds the filter row; the
    // dialog picture below takes the whole view.
    tavik::expectMatchesReference(tester.render().copy(0, 0, 420, 260), row);
    openDialog(std::nullopt, brightness);
    tavik::expectMatchesReference(tester.render(), dialog);
  }
}

}  // namespace
}  // namespace ov::testing
