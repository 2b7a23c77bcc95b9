/*
 * Tests the generic selection sheet with plain strings as choices: when search is offered, how it
 * filters, how the current choice is marked and scrolled to, and how picked choices leave. show()
 * mounts the sheet as the home of a fresh app, and one test opens it as a real form sheet to see
 * it close. Rows are found and tapped through the semantics tree, and picks are collected in the
 * fixture.
 */
#include "app/common/ui/form/selection_sheet.h"

#include "tests/app/common/form/form_view_fixture.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Numbers from 1, so names(3) gives "Proxy 1" to "Proxy 3".
QList<QString> names(int count, const QString& stem = u"Proxy"_s) {
  QList<QString> out;
  for (int i = 1; i <= count; ++i) out.append(u"%1 %2"_s.arg(stem).arg(i));
  return out;
}

class SelectionSheetTest : public ::testing::Test {
 protected:
  // The container must exist before anything is mounted, since the widgets read their providers
  // from it.
  void SetUp() override { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  void TearDown() override {
    // The order matters: the tree is taken down while the container still exists, so that states
    // can clean up against it. The focus manager is one instance for the whole process, so focus
    // goes back to its root before the next test.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    globalState().setContainer(nullptr);
  }

  void show(QList<SelectionSection<QString>> sections, std::optional<QString> selected = std::nullopt,
            tk::Brightness brightness = tk::Brightness::light, bool removeOnSelect = false) {
    auto sheet = tk::make<SelectionSheet<QString>>(
        u"Strategy"_s, std::move(sections), [](const QString& s) { return s; },
        [this](const QString& s) { picked.append(s); });
    // The current choice is a constant here and does not follow a pick.
    sheet->selectedOf = [selected](StateWatches&, tk::BuildContext&) { return selected; };
    sheet->removeOnSelect = removeOnSelect;
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->home = sheet;
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the app's home is read when it first builds
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // Needs a mounted sheet, as the lookup is dereferenced.
  SelectionSheetState<QString>& state() { return *tester.findState<SelectionSheetState<QString>>(); }
  bool offersSearchField() {
    auto* scaffold = tester.findState<ScaffoldState>();
    return scaffold && scaffold->widget().searchState != nullptr;
  }
  // The returned pointer leads into the tree member, which each call rebuilds, so it must be used
  // before the next find(). Whole lines are compared: "Proxy 1" matches "Proxy 1\nHong Kong" but
  // not "Proxy 10".
  const tk::SemanticsNode* find(const QString& label) {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    // A row's label holds its title and subtitle.
    return tree.find([&](const tk::SemanticsNode& n) { return n.label.split(u'\n').contains(label); });
  }

  tk::ViewTester tester{QSizeF(400, 700)};
  tk::SemanticsNode tree;
  QList<QString> picked;
};

TEST_F(SelectionSheetTest, ASearchFieldFromTenChoicesOn) {
  // Choices are counted over all sections: 4 + 5 = 9 stays below the limit, and 5 + 5 = 10 reaches
  // it, though neither section does so alone.
  show({{u"A"_s, names(4), {}}, {std::nullopt, names(5, u"Group"_s), {}}});
  EXPECT_FALSE(offersSearchField()) << "9 choices";
  show({{u"A"_s, names(5), {}}, {std::nullopt, names(5, u"Group"_s), {}}});
  EXPECT_TRUE(offersSearchField()) << "10 choices";
}

TEST_F(SelectionSheetTest, SearchNeedsEveryTermInTheLabelOrSubtitleAndDropsEmptySections) {
  // Among six proxies only "Proxy 1" ends in 1 and gets the subtitle.
  const auto subtitle = [](tk::BuildContext&, const QString& s) -> std::optional<QString> {
    return s.endsWith(u'1') ? std::optional(u"Hong Kong"_s) : std::nullopt;
  };
  show({{u"Proxies"_s, names(6), subtitle}, {u"Groups"_s, names(6, u"Group"_s), {}}});
  // "kong" is found only in the subtitle and "proxy" only in the label, both without regard to
  // case. Proxy 2 has just the second term and drops out.
  state().search(u"kong proxy"_s);
  tester.pumpAndSettle();
  EXPECT_TRUE(find(u"Proxy 1"_s));
  EXPECT_FALSE(find(u"Proxy 2"_s));
  EXPECT_FALSE(find(u"Groups"_s)) << "a section without matches goes with its header";
  // The field depends on the 12 choices offered, not on the one match; otherwise a narrow search
  // would remove the field it was typed in.
  EXPECT_TRUE(offersSearchField());

  // No label contains this word, only a section title does, so a search that looked at titles
  // would find rows here.
  state().search(u"proxies"_s);  // section titles are not searched
  tester.pumpAndSettle();
  EXPECT_FALSE(find(u"Proxy 1"_s));
  EXPECT_TRUE(find(u"No matching results"_s)) << "shown even without an empty text";
}

TEST_F(SelectionSheetTest, TheCurrentChoiceIsMarkedAndPickingReportsIt) {
  show({{std::nullopt, {u"select"_s, u"url-test"_s, u"fallback"_s}, {}}}, u"url-test"_s);
  const auto marked = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(tavik::SelectionCheck); });
  // Exactly one mark, so the choices that are not current carry none.
  EXPECT_EQ(marked.size(), 1u);
  const tk::SemanticsNode* row = find(u"fallback"_s);
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->onTap);
  row->onTap();
  tester.pumpAndSettle();
  EXPECT_EQ(picked, QList<QString>{u"fallback"_s});
}

TEST_F(SelectionSheetTest, RemoveOnSelectTakesPickedChoicesOutWithTheirExit) {
  show({{u"Ports"_s, {u"udp"_s}, {}}, {u"Options"_s, {u"tfo"_s, u"mptcp"_s}, {}}}, std::nullopt, tk::Brightness::light,
       true);
  // ASSERT_TRUE leaves only this lambda, so after a failed tap the test itself runs on.
  const auto tap = [&](const QString& label) {
    const tk::SemanticsNode* row = find(label);
    ASSERT_TRUE(row && row->onTap) << label.toStdString();
    row->onTap();
  };
  tap(u"udp"_s);
  // The first pump builds the frame in which the exit begins, the second moves the clock 150 ms
  // into it. Settling at once would run the exit to its end, and the row could not be seen
  // leaving.
  tester.pump();
  tester.pump(std::chrono::milliseconds(150));
  EXPECT_TRUE(find(u"udp"_s)) << "still leaving";
  tester.pumpAndSettle();
  EXPECT_FALSE(find(u"udp"_s));
  EXPECT_FALSE(find(u"Ports"_s)) << "the header left with the last choice of its section";
  EXPECT_TRUE(find(u"Options"_s));
  tap(u"tfo"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(find(u"tfo"_s));
  EXPECT_TRUE(find(u"mptcp"_s));
  EXPECT_EQ(picked, (QList<QString>{u"udp"_s, u"tfo"_s}));
}

// Where the row of `label` sits in the view: its top and bottom edges.
std::optional<std::pair<double, double>> rowSpan(tk::ViewTester& tester, const QString& label) {
  // Looks for a list row whose title is exactly this text. A row that is not built, such as one
  // the list has not reached, gives an empty result.
  tk::Element* e = tester.find([&](tk::Element& x) {
    const auto* row = dynamic_cast<const tavik::DecorationListItem*>(&x.widget());
    if (!row) return false;
    const auto* text = dynamic_cast<const tk::Text*>(row->title.get());
    return text && text->data == label;
  });
  if (!e) return std::nullopt;
  auto* box = static_cast<tk::RenderBox*>(e->findRenderObject());
  // The row's own origin in view coordinates is its top edge; adding the height gives the bottom.
  const double top = box->localToGlobal(QPointF()).y();
  return std::pair{top, top + box->size().height()};
}

TEST_F(SelectionSheetTest, PickingTheLastChoiceLeftClosesTheSheetAtOnce) {
  // Filled by the probe when it is built, so it is valid only after the first pump.
  tk::BuildContext* home = nullptr;
  auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
  app->home = tk::make<ContextProbe>(&home);
  tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
  tester.pumpAndSettle();
  ASSERT_TRUE(home);
  // Opened as a sheet over the home, unlike in show(), because the test has to see the sheet go
  // away.
  tavik::showFormSheet(*home, [this](tk::BuildContext&) -> tk::WidgetRef {
    auto sheet = tk::make<SelectionSheet<QString>>(
        u"Add"_s, QList<SelectionSection<QString>>{{std::nullopt, {u"udp"_s, u"tfo"_s}, {}}},
        [](const QString& s) { return s; }, [this](const QString& s) { picked.append(s); });
    sheet->removeOnSelect = true;
    return sheet;
  });
  tester.pumpAndSettle();
  const auto tap = [&](const QString& label) {
    const tk::SemanticsNode* row = find(label);
    ASSERT_TRUE(row && row->onTap) << label.toStdString();
    row->onTap();
  };
  tap(u"udp"_s);
  tester.pumpAndSettle();
  // One choice is left after the first pick, so the sheet must stay.
  ASSERT_TRUE(tester.findState<SelectionSheetState<QString>>());
  tap(u"tfo"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findState<SelectionSheetState<QString>>());
  // The pick that closes the sheet is reported like the others.
  EXPECT_EQ(picked, (QList<QString>{u"udp"_s, u"tfo"_s}));
}

TEST_F(SelectionSheetTest, AFarCurrentChoiceIsCentredAndAVisibleOneStaysPut) {
  // Proxy 20 is the 23rd of 43 choices, after three groups, so it lies well down the list.
  show({{u"Near"_s, names(3, u"Group"_s), {}}, {u"Far"_s, names(40), {}}}, u"Proxy 20"_s);
  const auto far = rowSpan(tester, u"Proxy 20"_s);
  ASSERT_TRUE(far) << "the row was built and shown";
  tk::Element* viewport = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(tk::Viewport); });
  ASSERT_TRUE(viewport);
  auto* box = static_cast<tk::RenderBox*>(viewport->findRenderObject());
  const double viewTop = box->localToGlobal(QPointF()).y();
  // Compares the middle of the row with the middle of the viewport, with 2 units of tolerance for
  // rounding.
  EXPECT_NEAR((far->first + far->second) / 2, viewTop + box->size().height() / 2, 2) << "centred in the list's view";

  // Group 2 is in view from the start, so nothing should scroll. Group 1, the first row, then
  // still sits near the top.
  show({{u"Near"_s, names(3, u"Group"_s), {}}, {u"Far"_s, names(40), {}}}, u"Group 2"_s);
  const auto first = rowSpan(tester, u"Group 1"_s);
  ASSERT_TRUE(first);
  EXPECT_LT(first->first, 200) << "the list did not move";
}

TEST_F(SelectionSheetTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // Gives the selected row a subtitle as well, so the picture shows the mark beside a two-line
    // row. With five choices there is no search field in it.
    const auto subtitle = [](tk::BuildContext&, const QString& s) -> std::optional<QString> {
      return s == u"Proxy 2"_s ? std::optional(u"Hong Kong · 42 ms"_s) : std::nullopt;
    };
    show({{u"Proxies"_s, names(3), subtitle}, {u"Groups"_s, names(2, u"Group"_s), {}}}, u"Proxy 2"_s, b);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "selection_sheet_dark" : "selection_sheet_light");
  }
}

}  // namespace
}  // namespace ov::testing
