// The find panel over a code area: the counter, which buttons are enabled, the replace toggle
// missing when read-only, replacing from the panel, Escape hiding it.

#include "app/common/task_runner.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/editor/find_panel.h"
#include "app/l10n/locale.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/strings/ui_localizations.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"
#include "app/common/ui/editor/editor_documents.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace std::chrono_literals;

// Tests call show() first, since it creates `controller` and mounts the panel that the helpers
// search. Buttons are looked up again after a pump instead of being kept, because a rebuild can
// replace the widget a pointer refers to.
class FindPanelTest : public ::testing::Test {
 protected:
  // The library is loaded once per process, so a suite that ran earlier may have initialised it
  // already. init() is asynchronous, hence the loop is turned until its outcome is in.
  static void SetUpTestSuite() {
    if (!OrvaneLib::instance().isInitialized()) {
      testing::Outcome<void> outcome;
      testing::watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(testing::turnLoopUntilDone(outcome));
    }
  }
  // The focus manager is a singleton and outlives the fixture. This body runs before the members
  // are destroyed, so focus leaves the panel's fields while they still exist.
  ~FindPanelTest() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  // A second call in one test replaces `controller` and pumps a new tree into the same tester, but
  // `hidden` keeps its count.
  void show(const QString& text, bool readOnly, double width = 600) {
    controller = std::make_shared<tavik::CodeAreaController>(ov::editorDocument(text), tavik::CodeLanguage::plain);
    controller->find().visible = true;
    auto panel = tk::make<FindPanel>(controller, readOnly);
    panel->onHide = [this] { ++hidden; };
    // Built on the first call and reused by later ones. The locale is fixed to English because
    // tests find buttons and texts by their English words.
    static const tavik::UiLocalizationsRef kitWords =
        std::make_shared<tavik::UiLocalizationsOf<AppUiLocalizations>>(UiLocalizationsLoader::load(Locale{"en", {}, {}}));
    tester.pumpWidget(tk::make<AppLocalizationsScope>(Locale{"en", {}, {}}, appLocalizationsDelegates(),
        tk::make<tavik::UiLocalizationsScope>(kitWords,
            tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(width, std::nullopt, panel)))));
  }
  // Dereferences the lookup unchecked, so a panel has to be mounted.
  FindPanelState& state() { return *tester.findState<FindPanelState>(); }
  // Types through the panel's own text rather than the controller, then pumps one frame so that
  // the counter and buttons reflect the query.
  void search(const QString& query) {
    state().searchText().setText(query);
    tester.pump(16ms);
  }
  // Compares the whole text of a widget, so "2/3" is found only when one Text holds exactly that.
  bool showsText(const QString& data) {
    return tester.find([&](tk::Element& e) {
      const auto* t = dynamic_cast<const tk::Text*>(&e.widget());
      return t && t->data == data;
    }) != nullptr;
  }
  // The icon button with this tooltip, or null.
  const tavik::IconButton* button(const QString& tooltip) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* b = dynamic_cast<const tavik::IconButton*>(&x.widget());
      return b && b->tooltip == tooltip;
    });
    // The predicate has already proved the type, which makes the static_cast valid.
    return e ? static_cast<const tavik::IconButton*>(&e->widget()) : nullptr;
  }
  // A button counts as enabled when its onPressed callback is set; a disabled one is still in the
  // tree but has none.
  int filledEnabled() {
    int n = 0;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const tavik::FilledButton*>(&x.widget()); }))
      if (static_cast<const tavik::FilledButton&>(e->widget()).onPressed) ++n;
    return n;
  }

  tk::ViewTester tester{QSizeF(700, 300)};
  std::shared_ptr<tavik::CodeAreaController> controller;
  int hidden = 0;
};

TEST_F(FindPanelTest, TheCounterAndTheNavigation) {
  show(QStringLiteral("a a a"), false);
  EXPECT_FALSE(showsText("None"));  // no counter without a query
  ASSERT_TRUE(button("Next match"));
  EXPECT_FALSE(button("Next match")->onPressed);
  search(QStringLiteral("a"));
  // "a a a" has three matches, and one step forward from the first gives "2/3".
  button("Next match")->onPressed();
  tester.pump(16ms);
  EXPECT_TRUE(showsText("2/3"));
  EXPECT_TRUE(button("Previous match")->onPressed);

  // A query without matches differs from no query: the counter is shown and reads "None", while
  // both navigation buttons lose their callbacks.
  search(QStringLiteral("b"));
  EXPECT_TRUE(showsText("None"));
  EXPECT_FALSE(button("Previous match")->onPressed);
  EXPECT_FALSE(button("Next match")->onPressed);
}

TEST_F(FindPanelTest, ReplacingAndReadOnly) {
  show(QStringLiteral("x y x"), false);
  ASSERT_TRUE(button("Replace"));
  button("Replace")->onPressed();
  tester.pump(16ms);
  EXPECT_TRUE(state().showsReplace());
  search(QStringLiteral("zz"));
  EXPECT_EQ(filledEnabled(), 0);
  state().submitReplacement();  // without matches: nothing
  // Both filled buttons become enabled as soon as the query has a match.
  search(QStringLiteral("x"));
  EXPECT_EQ(filledEnabled(), 2);
  state().replacementText().setText(QStringLiteral("w"));
  // Submitting replaces the current match alone: the first x of "x y x" becomes w and the last one
  // stays.
  state().submitReplacement();
  tester.pump(16ms);
  EXPECT_EQ(controller->document().text(), "w y x");

  show(QStringLiteral("x y x"), true);
  controller->find().replaceMode = true;  // asked for, but read-only
  // The mode was written straight into the find state, so the panel is notified by hand before the
  // pump.
  controller->changed();
  tester.pump(16ms);
  EXPECT_FALSE(button("Replace"));
  EXPECT_FALSE(state().showsReplace());
  // Counts the widgets themselves, because filledEnabled() would also give 0 for buttons that are
  // present but disabled.
  EXPECT_EQ(tester.findAll([](tk::Element& x) { return dynamic_cast<const tavik::FilledButton*>(&x.widget()); }).size(), 0u);
}

TEST_F(FindPanelTest, CloseAndEscapeHide) {
  show(QStringLiteral("abc"), false, 300);  // narrow: the buttons under the field
  button("Close")->onPressed();
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(controller->find().visible);
  // Closing cleared the flag, so it is set again to let Escape hide the panel a second time.
  controller->find().visible = true;
  // Key events go to the focused node, so the search field needs focus before Escape is sent; the
  // pump lets the request take effect.
  state().searchFocus().requestFocus();
  tester.pump(16ms);
  tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
  EXPECT_EQ(hidden, 2);
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

// The global box of the first element whose widget passes `is`.
QRectF boxOf(tk::ViewTester& tester, const std::function<bool(const tk::Widget&)>& is) {
  // Gives an empty rectangle both when nothing matches and when the match has no box.
  tk::Element* e = tester.find([&](tk::Element& x) { return is(x.widget()); });
  auto* box = e ? dynamic_cast<tk::RenderBox*>(e->findRenderObject()) : nullptr;
  return box ? QRectF(box->localToGlobal(QPointF()), box->size()) : QRectF();
}

TEST_F(FindPanelTest, WideTwoColumnsAndNarrowRows) {
  auto fields = [this] {
    std::vector<QRectF> out;
    // The layout checks rely on tree order: f[0] is the search field and f[1] the replacement
    // field.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const tavik::SearchField*>(&x.widget()); }))
      if (auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject())) out.emplace_back(box->localToGlobal(QPointF()), box->size());
    return out;
  };
  auto buttonBox = [this](const QString& tooltip) {
    return boxOf(tester, [&](const tk::Widget& w) {
      const auto* b = dynamic_cast<const tavik::IconButton*>(&w);
      return b && b->tooltip == tooltip;
    });
  };
  auto replaceAll = [this] {
    return boxOf(tester, [](const tk::Widget& w) {
      const auto* b = dynamic_cast<const tavik::FilledButton*>(&w);
      // This button is recognised by its child's text. The dynamic_cast comes first in the
      // condition, so the static_cast runs only on a Text.
      return b && dynamic_cast<const tk::Text*>(b->child.get()) && static_cast<const tk::Text&>(*b->child).data == "Replace all";
    });
  };
  // The two widths are meant to fall on either side of kWideWidth. If that limit moved past one of
  // them, both passes would check the same layout.
  for (const double width : {600.0, 360.0}) {
    show(QStringLiteral("x y x"), false, width);
    button("Replace")->onPressed();
    tester.pump(16ms);
    ASSERT_TRUE(state().showsReplace());
    const std::vector<QRectF> f = fields();
    ASSERT_EQ(f.size(), 2u) << width;
    const QRectF next = buttonBox("Next match"), close = buttonBox("Close");
    ASSERT_FALSE(next.isEmpty());
    if (width >= FindPanel::kWideWidth) {
      // One column of inputs beside one of buttons, both ending where the close button does.
      EXPECT_EQ(f[0].left(), f[1].left());
      EXPECT_EQ(f[0].width(), f[1].width());
      EXPECT_LT(f[0].right(), next.left());
      EXPECT_NEAR(next.center().y(), f[0].center().y(), 1);
      EXPECT_NEAR(replaceAll().right(), close.right(), 0.5);
      EXPECT_GT(f[1].top(), f[0].bottom());
    } else {
      // Field, then buttons, then the replacement beside its buttons.
      EXPECT_GE(next.top(), f[0].bottom());
      EXPECT_GE(f[1].top(), next.bottom());
      EXPECT_LT(f[1].right(), replaceAll().left());
      EXPECT_GT(f[0].width(), f[1].width());
    }
  }
}

}  // namespace
}  // namespace ov
