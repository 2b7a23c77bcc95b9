/*
 * Mounts one app bar action at a time inside a real app root and checks what it becomes: a plain
 * press, a loading spinner or a menu opener, and which colours a selected one carries. The fixture
 * puts the action under a button theme and an English text scope, taps it through its key, and
 * exposes the built icon button so tests can read its tooltip, handler and style. Each test mounts
 * a variant first and inspects or taps it afterwards, since the helpers read whatever is currently
 * in the tree.
 */
#include "app/tavik_ui/app_bar/app_bar.h"

#include "app/l10n/locale.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

class ActionButtonFixture : public ::testing::Test {
 protected:
  // May be called repeatedly in one test. The empty box pumped first removes the previous app, so
  // the new action gets a fresh page instead of being ignored as a changed home.
  void mount(IconButtonData data, bool glass = false) {
    // Static, so the English texts are loaded on the first mount and shared by later ones.
    static const UiLocalizationsRef english =
        std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the app's first page is built once
    auto app = tk::make<TavikApp>(ThemeData::create());
    app->home = tk::make<tk::Align>(tk::Alignment::center(),
                                    tk::make<TonalButtonTheme>(false, glass, TonalButtonSize::bar, tk::make<AppBarActionButton>(data, nullptr, key)));
    tester.pumpWidget(tk::make<UiLocalizationsScope>(english, app));
    tester.pumpAndSettle();
  }
  // Finds the action by key instead of by type, taps the centre of its box in global coordinates,
  // then settles so that a menu it opens is fully in the tree.
  void tap() {
    tk::RenderBox* box = tester.renderBoxOf(key);
    ASSERT_NE(box, nullptr);
    tk::PointerTester pointer(tester);
    pointer.tap(box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2)));
    tester.pumpAndSettle();
  }
  // Needs a mounted action, as the lookup is dereferenced directly. The reference belongs to the
  // current tree, so call this again after another mount.
  const IconButton& button() { return static_cast<const IconButton&>(tester.findWidget<IconButton>()->widget()); }

  tk::ViewTester tester{QSizeF(600, 400)};
  tk::KeyRef key = tk::valueKey("action");
};

TEST_F(ActionButtonFixture, APlainActionPressesALoadingOneWaitsAndAMenuOneOpensItsItems) {
  int presses = 0, asked = 0;
  IconButtonData plain;
  plain.onPressed = ActionRef([&] { ++presses; });
  plain.tooltip = QStringLiteral("Refresh");
  mount(plain);
  EXPECT_EQ(button().tooltip, QStringLiteral("Refresh"));
  tap();
  EXPECT_EQ(presses, 1);

  // Copied from the plain action, so the press handler is still supplied; the empty handler on the
  // built button therefore comes from the loading state.
  IconButtonData loading = plain;
  loading.isLoading = true;
  mount(loading);
  EXPECT_NE(tester.findWidget<ActivityIndicator>(), nullptr);
  EXPECT_FALSE(button().onPressed);
  tap();
  EXPECT_EQ(presses, 1);

  IconButtonData menu = plain;
  menu.menuItems = MenuItemsRef([&] {
    ++asked;
    return std::vector<PopupMenuItem>{{.label = QStringLiteral("First")}, {.label = QStringLiteral("Second")}};
  });
  mount(menu);
  EXPECT_EQ(asked, 0) << "the items are asked for when the menu opens";
  tap();
  EXPECT_EQ(presses, 1) << "a menu button opens its menu instead of pressing";
  ASSERT_NE(tester.findWidget<PopupMenu>(), nullptr);
  EXPECT_EQ(static_cast<const PopupMenu&>(tester.findWidget<PopupMenu>()->widget()).items.size(), 2u);
  // A lower bound, because building the open menu may ask for the items more than once.
  EXPECT_GE(asked, 1);
}

TEST_F(ActionButtonFixture, ASelectedActionIsFilledWithPrimaryExceptOnGlass) {
  IconButtonData selected;
  selected.isSelected = true;
  for (const bool glass : {false, true}) {
    SCOPED_TRACE(glass ? "glass" : "plain");
    mount(selected, glass);
    // Read from the button's own context, so the expected colours come from the theme in force
    // where the button sits.
    const ColorScheme scheme = BuildContextExtension::colorScheme(*tester.findWidget<IconButton>());
    ASSERT_TRUE(button().style.has_value());
    ASSERT_TRUE(button().style->foregroundColor.has_value());
    EXPECT_EQ(button().style->foregroundColor->resolve({}), std::optional<QColor>(scheme.onPrimary));
    ASSERT_TRUE(button().style->backgroundColor.has_value());
    // Glass changes just the fill: the foreground stays onPrimary in both rounds, while the
    // background goes from primary to transparent.
    EXPECT_EQ(button().style->backgroundColor->resolve({}), std::optional<QColor>(glass ? QColor(Qt::transparent) : scheme.primary));
  }
  mount(IconButtonData{});
  EXPECT_FALSE(button().style.has_value()) << "unselected: the bar's own style";
}

}  // namespace
}  // namespace tavik
