// The user agents page over the app settings and the patch: the shown entries, the add and edit
// dialog's checks and limits, and the choice through edits and deletes.

#include "app/features/user_agents/ui/user_agents_view.h"
#include "app/features/user_agents/user_agent_edits.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/forms/text_form_field.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pasted_text.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

const QString kAgentDovad = u"dovad-urudu/v2.4.2"_s;
const QString kAgentCfw = u"ClashforWindows/0.19.23"_s;

// The list is kept in the app settings and the choice in the patch configuration, so the helpers
// reach into two providers. The tests drive the page through its rows and handlers, then compare
// both stores with what the rows show.
class UserAgentsViewTest : public ToolsFixture {
 protected:
  // The settings live while something reads them, as the running app's configuration does.
  void SetUp() override {
    // The callbacks do nothing. It is the subscriptions kept in held that matter, as they give
    // both providers a listener for the whole test.
    held.push_back(container().listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    held.push_back(container().listen(appSettingProvider, [](const auto&, const auto&) {}));
  }
  void open() { mount(tk::make<UserAgentsView>()); }
  UserAgentsViewState* page() { return tester.findState<UserAgentsViewState>(); }
  // Null while no dialog is open, which the tests use to tell an accepted entry from a refused
  // one.
  tavik::InputDialogState* dialog() { return tester.findState<tavik::InputDialogState>(); }
  // Moves the test clock on by a second before pumping; used after each step that opens or closes
  // a dialog.
  void settle() {
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  // Writes both values as given, without tidying, so a test can store repeats or a choice that the
  // list lacks.
  void store(QList<QString> list, std::optional<QString> chosen) {
    setting([&](AppSettingProps& p) { p.userAgents = list; });
    container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
      p.globalUa = chosen;
      return p;
    });
    tester.pumpAndSettle();
  }
  QList<QString> list() { return settings().userAgents; }
  std::optional<QString> chosen() { return container().read(patchClashConfigProvider).globalUa; }
  // The rows' texts in order, and those drawn selected.
  QList<QString> rows(bool selectedOnly = false) {
    // Each row's top edge comes first in the pair, so that sorting gives the order on screen
    // whatever order the elements are found in.
    std::vector<std::pair<double, QString>> found;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::DecorationListItem); })) {
      const auto& row = static_cast<const tavik::DecorationListItem&>(e->widget());
      const auto* title = dynamic_cast<const tk::Text*>(row.title.get());
      const auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
      // A row whose title is no plain Text, or which has no box, is passed over.
      if (!title || !box || (selectedOnly && !row.selected)) continue;
      found.emplace_back(box->localToGlobal(QPointF()).y(), title->data);
    }
    std::sort(found.begin(), found.end());
    QList<QString> out;
    for (const auto& [top, text] : found) out.append(text);
    return out;
  }
  // Types into the open dialog and submits; the dialog still open, or null once it closed.
  tavik::InputDialogState* submit(const QString& text) {
    // A dialog must be open already, as the state is used without a null check. Tests that submit
    // repeatedly assert the earlier refusal first.
    dialog()->controller().setText(text);
    tester.pumpAndSettle();
    dialog()->submit();
    settle();
    // Looked up anew after settling, since an accepted entry has closed the dialog by then.
    return dialog();
  }
  // What the dialog's field keeps of `typed` entered at once, through its own formatters.
  QString kept(const QString& typed) {
    const tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(tavik::TextFormField); });
    // Equals no expected text, so a missing field shows up in the failure message as what it is.
    if (!e) return u"<no field>"_s;
    // Runs the field's formatters on the text directly and leaves the field's own content as it
    // was.
    return keptOfPaste(static_cast<const tavik::TextFormField&>(e->widget()).inputFormatters, typed);
  }
};

TEST_F(UserAgentsViewTest, TheDefaultsShowDefaultChosenAndBothAgents) {
  open();
  EXPECT_EQ(frontTitle(), u"User-Agent"_s);
  // Nothing was stored beforehand, so these are the default settings. "Default" is a row of its
  // own ahead of the agents, although it is not part of the list.
  EXPECT_EQ(rows(), (QList<QString>{u"Default"_s, kAgentDovad, kAgentCfw}));
  EXPECT_EQ(rows(true), QList<QString>{u"Default"_s});

  ASSERT_TRUE(probe.tap(kAgentCfw)) << probe.describe();
  EXPECT_EQ(chosen(), kAgentCfw);
  EXPECT_EQ(rows(true), QList<QString>{kAgentCfw});
  ASSERT_TRUE(probe.tap(u"Default"_s));
  EXPECT_EQ(chosen(), std::nullopt);
  EXPECT_EQ(list(), defaultUserAgents()) << "choosing stores no list";
}

TEST_F(UserAgentsViewTest, AddingRefusesAnAgentTakenUpToBlanks) {
  open();
  ASSERT_TRUE(probe.tap(u"Add"_s)) << probe.describe();
  settle();
  ASSERT_TRUE(dialog()) << probe.describe();
  // Asserted, not just expected, because the next submit needs the dialog to be still open.
  ASSERT_TRUE(submit(u" dovad-urudu/v2.4.2 "_s)) << "refused: the dialog stays";
  EXPECT_TRUE(probe.showsText(u"User-Agent already exists"_s)) << probe.describe();
  ASSERT_TRUE(submit(u"  "_s));
  EXPECT_TRUE(probe.showsText(u"User-Agent cannot be empty"_s)) << probe.describe();
  EXPECT_FALSE(submit(u"  curl/8.5 "_s)) << "accepted: closed";
  // The entry is stored without the blanks it was typed with: "  curl/8.5 " becomes "curl/8.5".
  EXPECT_EQ(list(), (QList<QString>{kAgentDovad, kAgentCfw, u"curl/8.5"_s}));
  EXPECT_EQ(chosen(), std::nullopt) << "a new entry is not chosen";
  EXPECT_EQ(rows().last(), u"curl/8.5"_s);
}

TEST_F(UserAgentsViewTest, TheFieldTakesOneLineOfAtMost512Characters) {
  open();
  page()->handleAdd();
  settle();
  const QString longest(kUserAgentMaxLength, u'a');
  // One character over the limit: the last one is dropped and the rest is kept, so a long paste is
  // cut and not refused.
  EXPECT_EQ(kept(longest + u"b"_s), longest);
  // Line breaks vanish with nothing put in their place, so the words on either side join up.
  EXPECT_EQ(kept(u"curl/8\nextra\r\n"_s), u"curl/8extra"_s);
}

TEST_F(UserAgentsViewTest, TheChoiceFollowsItsEditAndGoesBackToDefaultWhenDeleted) {
  store({kAgentDovad, kAgentCfw}, kAgentCfw);
  open();
  // Its own text with blanks around it is no duplicate and changes nothing. The last row's edit
  // button is the frontmost "Edit".
  ASSERT_TRUE(probe.tap(u"Edit"_s)) << probe.describe();
  settle();
  ASSERT_TRUE(dialog()) << probe.describe();
  // The field starts with the row's text, which also confirms that the tapped button belonged to
  // the last row.
  EXPECT_EQ(dialog()->controller().text(), kAgentCfw);
  EXPECT_FALSE(submit(u" ClashforWindows/0.19.23 "_s));
  EXPECT_EQ(list(), (QList<QString>{kAgentDovad, kAgentCfw}));

  page()->handleEdit(kAgentCfw);
  settle();
  // The chosen agent is renamed, so both stores have to change: the list at the same position and
  // the choice to the new text.
  EXPECT_FALSE(submit(u"ClashforWindows/0.20"_s));
  EXPECT_EQ(list(), (QList<QString>{kAgentDovad, u"ClashforWindows/0.20"_s})) << "in place";
  EXPECT_EQ(chosen(), u"ClashforWindows/0.20"_s);
  EXPECT_EQ(rows(true), QList<QString>{u"ClashforWindows/0.20"_s});

  // Only opens the question. Nothing is removed until "Delete" is tapped in it.
  page()->handleDelete(u"ClashforWindows/0.20"_s);
  settle();
  EXPECT_TRUE(probe.showsText(u"Are you sure you want to delete this User-Agent?"_s)) << probe.describe();
  ASSERT_TRUE(probe.tap(u"Delete"_s)) << probe.describe();
  settle();
  EXPECT_EQ(list(), QList<QString>{kAgentDovad});
  // Deleting the chosen agent does not pass the choice on to the remaining one.
  EXPECT_EQ(chosen(), std::nullopt);
  EXPECT_EQ(rows(true), QList<QString>{u"Default"_s});
}

TEST_F(UserAgentsViewTest, RepeatsShowOnceAndAChoiceOutsideTheListJoinsItOnTheFirstChange) {
  store({u"a"_s, u"b"_s, u"a"_s}, u"curl/8"_s);
  open();
  EXPECT_EQ(rows(), (QList<QString>{u"Default"_s, u"a"_s, u"b"_s, u"curl/8"_s}));
  EXPECT_EQ(rows(true), QList<QString>{u"curl/8"_s});
  // The indexes count the agents without the "Default" row. The shown a, b, curl/8 becomes b, a,
  // curl/8 when index 0 moves to 1, and the shown list is what gets stored: the second "a" is gone
  // and the outside choice has joined.
  page()->handleReorder(0, 1);
  settle();
  EXPECT_EQ(list(), (QList<QString>{u"b"_s, u"a"_s, u"curl/8"_s}));
  EXPECT_EQ(chosen(), u"curl/8"_s);

  // A delete refused stores nothing.
  page()->handleDelete(u"a"_s);
  settle();
  ASSERT_TRUE(probe.tap(u"Cancel"_s)) << probe.describe();
  settle();
  EXPECT_EQ(list(), (QList<QString>{u"b"_s, u"a"_s, u"curl/8"_s}));
}

TEST_F(UserAgentsViewTest, Pictures) {
  // The third agent is far longer than a 400 wide row can show on one line, so the pictures also
  // cover how such a text is laid out. The second one is drawn selected.
  store({kAgentDovad, kAgentCfw, u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36"_s},
        kAgentCfw);
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    mount(tk::make<UserAgentsView>(), QSizeF(400, 600), b);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "user_agents_dark" : "user_agents_light");
  }
}

}  // namespace
}  // namespace ov::testing
