// The primary colour section over the theme settings of a fresh container, on the view tester's
// clock: selecting swatches, the colour style, deleting and resetting with their confirmations,
// adding and editing through the colour sheet, the system swatch's colour, large and repeating
// palettes, and the section's and the sheet's pictures.

#include "app/features/theme/ui/primary_color_item.h"

#include <gtest/gtest.h>

#include "app/common/ui/hex_color_field.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/theme/ui/color_swatches.h"
#include "app/features/theme/ui/custom_color_sheet.h"
#include "app/providers/config.h"
#include "app/providers/theme/theme_state.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "tests/app/features/theme_preview_ui/section_page.h"
#include "toolkit/rendering/box.h"
#include "toolkit/scrolling/scroll_view.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Plays a user's actions on the colour section through the semantics tree, then checks the stored
// theme record and the state of the swatches. `tree` is shared by the helpers: swatches(), menu()
// and closeSheet() each build it anew, so a node pointer taken earlier must not be used after
// them. Dialogs and sheets take time to open and close, which is why clockAdvance() stands around
// those steps. Colours are stored as 0xAARRGGBB in 64 bits, while swatches are labelled #RRGGBB
// without the alpha.
constexpr qint64 kViolet = 0xFF5433EB, kGreen = 0xFF34C759, kGrey = 0xFF8E8E93;

class PrimaryColorItemTest : public FormViewTest {
 protected:
  ProviderContainer& container() { return globalState().container(); }
  ThemeProps props() { return container().read(themeSettingProvider); }
  // Hands the change a copy of the record and stores the result as one update, then settles so
  // that a mounted section has rebuilt. It works just as well before open(), which is how most
  // tests seed their state.
  void store(const std::function<void(ThemeProps&)>& change) {
    container().notifier(themeSettingProvider).update([&](ThemeProps p) {
      change(p);
      return p;
    });
    tester.pumpAndSettle();
  }
  void open(tk::Brightness brightness = tk::Brightness::light) {
    show(themeSectionPage(tk::make<PrimaryColorItem>()), brightness);
  }
  // Only sets the media data and pumps no frame, so the new size shows once open() or another pump
  // follows.
  void resize(QSizeF size) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
  }
  // The swatch nodes in order, with whether each is selected.
  std::vector<std::pair<QString, bool>> swatches() {
    // Fills the shared `tree` as well as the returned list; the focus test relies on this and
    // searches `tree` right after the call.
    tree = tk::buildSemanticsTree(tester.view().renderView());
    std::vector<std::pair<QString, bool>> out;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      // Colour swatches are known by their leading #, the system and add swatches by their fixed
      // labels. Other buttons of the section, Reset among them, are left out.
      if (n.isButton && (n.label.startsWith(u'#') || n.label == u"Follow system"_s || n.label == u"Add"_s))
        out.emplace_back(n.label, n.isSelected);
      for (const auto& c : n.children) walk(c);
    };
    walk(tree);
    return out;
  }
  std::vector<QString> selected() {
    std::vector<QString> out;
    for (const auto& [label, on] : swatches())
      if (on) out.push_back(label);
    return out;
  }
  // The swatch's menu entry `entry`, as a right click or the menu key opens it.
  void menu(const QString& swatch, const QString& entry) {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    // Asks for the menu handler as well as the label, so a node that carries the same text without
    // a menu is passed over.
    const tk::SemanticsNode* n = tree.find([&](const tk::SemanticsNode& x) { return x.label == swatch && x.onShowMenu; });
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(n) << "no menu on " << swatch.toStdString() << "\n" << describe();
    n->onShowMenu();
    tester.pumpAndSettle();
    tap(entry);
  }
  // The dialog's button `button` (the dialog's own, the last one so labelled).
  void answer(const QString& button) {
    // The first wait lets the dialog finish opening before its button is tapped, the second lets
    // it close and its answer take effect.
    clockAdvance();
    tap(button);
    clockAdvance();
  }
  // The one-second pump moves time on, and settling then runs whatever animations that second has
  // started.
  void clockAdvance() {
    tester.pump(1s);
    tester.pumpAndSettle();
  }
  // The sheet's own close button in its bar, as a user closes it.
  void closeSheet() {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* close = nullptr;
    // The bar's button has no label, only the hint. Returning false makes the search visit the
    // whole tree, so the last match wins, which the assertion below then requires to exist.
    tree.find([&](const tk::SemanticsNode& n) {
      if (n.hasTap() && n.label.isEmpty() && n.hint == u"Close"_s) close = &n;
      return false;
    });
    ASSERT_TRUE(close) << describe();
    close->onTap();
    clockAdvance();
  }
  // The sheet's confirm pressed as a user does, then one frame into its closing.
  void pressConfirm() {
    tk::RenderBox* confirm = barAction(u"Confirm"_s);
    ASSERT_TRUE(confirm);
    tk::PointerTester mouse(tester);
    mouse.tap(confirm->localToGlobal(QPointF(confirm->size().width() / 2, confirm->size().height() / 2)));
    // One frame and no settling, so the caller can look at the sheet while it is still closing.
    // Callers that need the result go on with clockAdvance().
    tester.pump(16ms);
  }
  // The state of the first swatch of `color` (none: the system swatch).
  _ColorSwatchState* swatchState(std::optional<qint64> color) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* s = dynamic_cast<const _ColorSwatch*>(&x.widget());
      // An empty optional equals only another empty one, so passing nothing finds the system
      // swatch. With a repeated colour the first swatch in tree order is returned.
      return s && s->color == color;
    });
    return e ? static_cast<_ColorSwatchState*>(e->stateBase()) : nullptr;
  }
  _CustomColorSheetState* sheet() { return tester.findState<_CustomColorSheetState>(); }
  void typeHex(const QString& text) {
    auto* field = tester.findState<HexColorFieldState>();
    ASSERT_TRUE(field);
    // Sets the text on the field's controller directly, without key presses, then settles so that
    // the sheet's colour has followed.
    field->controller().setText(text);
    tester.pumpAndSettle();
  }
};

TEST_F(PrimaryColorItemTest, TheDefaultsShowEverySwatchWithTheDefaultSelectedAndNoReset) {
  open();
  std::vector<QString> labels;
  for (const auto& [label, on] : swatches()) labels.push_back(label);
  EXPECT_EQ(labels, (std::vector<QString>{u"Follow system"_s, u"#5433EB"_s, u"#CB30E0"_s, u"#FF2D55"_s, u"#FF383C"_s,
                                          u"#FF8D28"_s, u"#FFCC00"_s, u"#34C759"_s, u"#8E8E93"_s, u"Add"_s}));
  EXPECT_EQ(selected(), std::vector<QString>{u"#5433EB"_s});
  EXPECT_TRUE(showsText(u"Theme color"_s));
  EXPECT_TRUE(showsText(u"Vivid"_s));
  EXPECT_FALSE(findTappable(u"Reset"_s)) << describe();
}

TEST_F(PrimaryColorItemTest, TappingASwatchStoresItsColourAndOffersTheReset) {
  open();
  tap(u"#34C759"_s);
  EXPECT_EQ(props().primaryColor, kGreen);
  EXPECT_EQ(selected(), std::vector<QString>{u"#34C759"_s});
  EXPECT_TRUE(findTappable(u"Reset"_s));
  tap(u"Follow system"_s);
  EXPECT_EQ(props().primaryColor, std::nullopt);
  EXPECT_EQ(selected(), std::vector<QString>{u"Follow system"_s});
  // The ring and check come in over 200 ms, and go the same way.
  const tk::SemanticsNode* grey = findTappable(u"#8E8E93"_s);
  ASSERT_TRUE(grey);
  // The handler is called directly and the frames are pumped by hand, so the animation can be
  // caught part of the way through.
  grey->onTap();
  tester.pump();
  tester.pump(16ms);
  tester.pump(100ms);
  // 100 ms of 200 is 0.5; counting the 16 ms frame too gives 0.58 for the new swatch and 0.42 for
  // the old one at a steady rate. The tolerance of 0.1 covers both.
  EXPECT_NEAR(swatchState(kGrey)->selection(), 0.5, 0.1);
  EXPECT_NEAR(swatchState(std::nullopt)->selection(), 0.5, 0.1);
  tester.pumpAndSettle();
  EXPECT_EQ(swatchState(kGrey)->selection(), 1.0);
  EXPECT_EQ(swatchState(std::nullopt)->selection(), 0.0);
}

TEST_F(PrimaryColorItemTest, ASwatchKeepsItsStateWhenAnotherGoes) {
  store([](ThemeProps& p) { p.primaryColor = kGreen; });
  open();
  _ColorSwatchState* green = swatchState(kGreen);
  ASSERT_TRUE(green);
  menu(u"#5433EB"_s, u"Delete"_s);
  answer(u"Delete"_s);
  EXPECT_FALSE(props().primaryColors.contains(kViolet));
  // Removing violet, the first colour, moves green one place forward. The same pointer shows that
  // the state followed the colour and not the position; a new state could replay the selection
  // animation.
  EXPECT_EQ(swatchState(kGreen), green);
  EXPECT_EQ(green->selection(), 1.0);
}

TEST_F(PrimaryColorItemTest, ChangingTheColourStyleStoresItAndOffersTheReset) {
  open();
  tap(u"Color style"_s);
  tap(u"Tinted"_s);
  EXPECT_EQ(props().colorStyle, ColorStyle::tinted);
  EXPECT_TRUE(findTappable(u"Reset"_s));
}

TEST_F(PrimaryColorItemTest, DeletingTheSelectedColourFallsBackAfterAYes) {
  store([](ThemeProps& p) { p.primaryColor = kGreen; });
  open();
  // A no changes nothing.
  menu(u"#34C759"_s, u"Delete"_s);
  EXPECT_TRUE(showsText(u"Are you sure you want to delete this Color?"_s)) << describe();
  answer(u"Cancel"_s);
  EXPECT_EQ(props().primaryColor, kGreen);
  EXPECT_TRUE(props().primaryColors.contains(kGreen));

  menu(u"#34C759"_s, u"Delete"_s);
  answer(u"Delete"_s);
  EXPECT_FALSE(props().primaryColors.contains(kGreen));
  // The fallback is the default violet while it is still in the palette. Once violet is deleted as
  // well, the selection goes to the system colour, although other colours remain in the list.
  EXPECT_EQ(props().primaryColor, kViolet);
  EXPECT_EQ(selected(), std::vector<QString>{u"#5433EB"_s});

  menu(u"#5433EB"_s, u"Delete"_s);
  answer(u"Delete"_s);
  EXPECT_EQ(props().primaryColor, std::nullopt);
  EXPECT_EQ(selected(), std::vector<QString>{u"Follow system"_s});
  // The system swatch has no menu.
  tree = tk::buildSemanticsTree(tester.view().renderView());
  EXPECT_FALSE(tree.find([](const tk::SemanticsNode& n) { return n.label == u"Follow system"_s && n.onShowMenu; }));
}

TEST_F(PrimaryColorItemTest, ResetAfterAYesRestoresTheColoursAndKeepsTheRest) {
  store([](ThemeProps& p) {
    p.primaryColor = std::nullopt;
    p.primaryColors = {kGrey};
    p.colorStyle = ColorStyle::monochrome;
    p.pureBlack = true;
    p.themeMode = ThemeMode::dark;
  });
  open();
  tap(u"Reset"_s);
  EXPECT_TRUE(showsText(u"Are you sure you want to reset?"_s));
  answer(u"Cancel"_s);
  EXPECT_EQ(props().primaryColors, QList<qint64>{kGrey});
  tap(u"Reset"_s);
  answer(u"Reset"_s);
  // A default record with only the two unrelated fields set. Comparing whole records shows both
  // that the colours and the style went back and that nothing else was touched.
  ThemeProps expected;
  expected.pureBlack = true;
  expected.themeMode = ThemeMode::dark;
  EXPECT_EQ(props(), expected);
  EXPECT_FALSE(findTappable(u"Reset"_s));
}

TEST_F(PrimaryColorItemTest, AddingStartsFromTheAccentAndStoresOnceTheSheetIsGone) {
  // Only the first of the three system colours is given, and the theme follows the system, so this
  // is the accent the sheet has to start from.
  container().notifier(dynamicColorProvider).setValue(DynamicColors{0xFF123456, std::nullopt, std::nullopt});
  store([](ThemeProps& p) { p.primaryColor = std::nullopt; });
  open();
  tap(u"Add"_s);
  ASSERT_TRUE(sheet());
  EXPECT_TRUE(showsText(u"Custom color"_s));
  EXPECT_EQ(sheet()->controller()->value(), QColor(0x12, 0x34, 0x56));
  typeHex(u"ABCDEF"_s);
  EXPECT_EQ(sheet()->controller()->value(), QColor(0xAB, 0xCD, 0xEF));
  pressConfirm();
  // One frame after the confirm the sheet is still there. The colour may be stored only when the
  // closing is done, which the checks on both sides of clockAdvance() establish.
  EXPECT_TRUE(sheet());
  EXPECT_EQ(props().primaryColor, std::nullopt) << "nothing changes while the sheet closes";
  clockAdvance();
  EXPECT_FALSE(sheet());
  // A new colour is added at the end of the palette and selected in the same step.
  EXPECT_EQ(props().primaryColors.last(), 0xFFABCDEF);
  EXPECT_EQ(props().primaryColor, 0xFFABCDEF);
  EXPECT_EQ(selected(), std::vector<QString>{u"#ABCDEF"_s});
}

TEST_F(PrimaryColorItemTest, TabReachesEverySwatchAndEnterOnAddOpensTheColourSheet) {
  open();
  // Gives an empty string when the focus is on some other control, so stops between swatches are
  // not recorded.
  auto focusedSwatch = [&]() -> QString {
    for (const auto& [label, on] : swatches()) {
      const tk::SemanticsNode* n = tree.find([&](const tk::SemanticsNode& x) { return x.isButton && x.label == label; });
      if (n && n->isFocused) return label;
    }
    return {};
  };
  std::vector<QString> reached;
  // The limit of 40 ends the loop if the focus never arrives. The condition is checked before each
  // Tab, so Add is itself recorded before the loop stops.
  for (int i = 0; i < 40 && focusedSwatch() != u"Add"_s; ++i) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Tab, Qt::NoModifier, {}});
    tester.pump(16ms);
    if (!focusedSwatch().isEmpty()) reached.push_back(focusedSwatch());
  }
  ASSERT_EQ(focusedSwatch(), u"Add"_s) << describe();
  std::vector<QString> every;
  for (const auto& [label, on] : swatches()) every.push_back(label);
  EXPECT_EQ(reached, every) << "each swatch takes the focus once, in order, up to Add";
  tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Return, Qt::NoModifier, {}});
  tester.pumpAndSettle();
  ASSERT_TRUE(sheet());
  EXPECT_TRUE(showsText(u"Custom color"_s));
}

TEST_F(PrimaryColorItemTest, AHexTextThatIsNoColourIsRefusedAndStoresNothing) {
  open();
  const ThemeProps before = props();
  tap(u"Add"_s);
  ASSERT_TRUE(sheet());
  const QColor start = sheet()->controller()->value();
  // A letter outside the hex digits, no hex digit at all, a wrong length of five and an empty
  // text: each must leave the colour as it was, not reset it or take a part of the text.
  for (const QString& text : {u"12G4"_s, u"XYZ"_s, u"12345"_s, u""_s}) {
    typeHex(text);
    EXPECT_EQ(sheet()->controller()->value(), start) << text.toStdString();
  }
  pressBarAction(u"Confirm"_s);
  clockAdvance();
  EXPECT_EQ(props(), before);
}

TEST_F(PrimaryColorItemTest, EditingIntoAColourAlreadyThereRemovesTheEditedEntry) {
  store([](ThemeProps& p) { p.primaryColor = kGreen; });
  open();
  menu(u"#34C759"_s, u"Edit"_s);
  ASSERT_TRUE(sheet());
  // The cast to QRgb keeps the low 32 bits, which are the alpha and the three colour bytes.
  EXPECT_EQ(sheet()->controller()->value(), QColor::fromRgba(QRgb(kGreen)));
  typeHex(u"8E8E93"_s);
  pressBarAction(u"Confirm"_s);
  clockAdvance();
  EXPECT_FALSE(props().primaryColors.contains(kGreen));
  // Grey was in the palette already, so the edited green entry is dropped instead of becoming a
  // second grey.
  EXPECT_EQ(props().primaryColors.count(kGrey), 1);
  EXPECT_EQ(props().primaryColor, kGrey) << "the primary colour moves to the existing entry";
}

TEST_F(PrimaryColorItemTest, ASheetClosedWithoutConfirmingOrAfterTheSectionWentStoresNothing) {
  open();
  const ThemeProps before = props();
  tap(u"Add"_s);
  typeHex(u"ABCDEF"_s);
  closeSheet();
  EXPECT_FALSE(sheet());
  EXPECT_EQ(props(), before);

  tap(u"Add"_s);
  typeHex(u"ABCDEF"_s);
  // Here the confirm does go through, unlike the first half. The section is then removed before
  // the sheet has closed, so the result arrives with nobody left to store it.
  pressConfirm();
  // The page and its section go while the sheet closes.
  tester.pumpWidget(tk::SizedBox::shrink());
  clockAdvance();
  EXPECT_EQ(props(), before);
}

TEST_F(PrimaryColorItemTest, InsideASheetTheColourSheetIsThatSheetsNextPage) {
  showHome();
  auto page = themeSectionPage(tk::make<PrimaryColorItem>());
  // The builder holds its own reference to the page, so the widget lasts as long as the sheet may
  // rebuild it.
  showNestedSheet<bool>(context(), [page](tk::BuildContext&) -> tk::WidgetRef { return page; });
  clockAdvance();
  tap(u"Add"_s);
  clockAdvance();
  ASSERT_TRUE(sheet());
  // Two checks are needed: not being the first route shows that the colour sheet lies over another
  // page, and the navigator differing from the root one shows that this happens inside the sheet.
  tk::ModalRoute* route = tk::ModalRoute::of(sheet()->context());
  ASSERT_TRUE(route);
  EXPECT_FALSE(route->isFirst()) << "pushed over the theme page in the same sheet";
  EXPECT_NE(route->navigator(), tavik::rootNavigatorKey()->currentState<tk::NavigatorState>());
  // Confirming goes back to the section, which takes the colour.
  typeHex(u"ABCDEF"_s);
  pressConfirm();
  clockAdvance();
  EXPECT_FALSE(sheet());
  EXPECT_TRUE(findTappable(u"#ABCDEF"_s)) << describe();
  EXPECT_EQ(props().primaryColor, 0xFFABCDEF);
}

TEST_F(PrimaryColorItemTest, TheSystemSwatchShowsTheSeedOfThePagesBrightness) {
  struct Case {
    tk::Brightness page;
    DynamicColors system;
    qint64 shown;
  };
  // The three colours are the general seed, the dark one and the light one. A light page takes the
  // third and a dark page the second; in the last case the dark one is absent, so the general seed
  // stands in.
  const Case cases[] = {
      {tk::Brightness::light, {0xFF111111, 0xFF222222, 0xFF333333}, 0xFF333333},
      {tk::Brightness::dark, {0xFF111111, 0xFF222222, 0xFF333333}, 0xFF222222},
      {tk::Brightness::dark, {0xFF111111, std::nullopt, 0xFF333333}, 0xFF111111},
  };
  for (const Case& c : cases) {
    container().notifier(dynamicColorProvider).setValue(c.system);
    open(c.page);
    const auto* system = tester.find([](tk::Element& e) {
      const auto* s = dynamic_cast<const _ColorSwatch*>(&e.widget());
      return s && !s->color;
    });
    ASSERT_TRUE(system);
    EXPECT_EQ(static_cast<const _ColorSwatch&>(system->widget()).shown(), QColor::fromRgba(QRgb(c.shown)));
  }
}

TEST_F(PrimaryColorItemTest, LargeAndRepeatingPalettesKeepOneSelectionInsideThePanel) {
  QList<qint64> many;
  // The largest product is 999 * 997 = 996003, well below 0x1000000, so the alpha byte stays FF
  // and the thousand colours all differ. Entry 500 is 498500, or 0x079B44.
  for (int i = 0; i < 1000; ++i) many.append(0xFF000000LL | (i * 997));
  many.append(many[500]);  // a repeat
  store([&](ThemeProps& p) {
    p.primaryColors = many;
    p.primaryColor = many[500];
  });
  resize({400, 760});
  open();
  const auto shown = swatches();
  // The list builds what is near the viewport only; every built swatch sits inside the panel.
  EXPECT_EQ(selected().size(), 1u);
  // The system swatch comes first, so palette entry 500 is swatch 501. Its repeat at the end of
  // the palette has the same colour and must not be marked as well.
  EXPECT_EQ(selected(), std::vector<QString>{swatches()[501].first});
  for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(_ColorSwatch); })) {
    auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
    ASSERT_TRUE(box);
    // The zero point is the swatch's top left corner; together with its width it must stay within
    // the 400 set above.
    const QPointF at = box->localToGlobal(QPointF());
    EXPECT_GE(at.x(), 0);
    EXPECT_LE(at.x() + box->size().width(), 400);
  }
  (void)shown;
}

TEST_F(PrimaryColorItemTest, Pictures) {
  struct Shot {
    const char* name;
    tk::Brightness brightness;
    QSizeF size;
    bool sheet;
  };
  for (const Shot& s : std::initializer_list<Shot>{
           {"primary_color_light", tk::Brightness::light, {400, 420}, false},
           {"primary_color_dark", tk::Brightness::dark, {400, 420}, false},
           {"primary_color_wide_light", tk::Brightness::light, {1000, 380}, false},
           {"primary_color_wide_dark", tk::Brightness::dark, {1000, 380}, false},
           {"custom_color_sheet_light", tk::Brightness::light, {400, 760}, true},
           {"custom_color_sheet_dark", tk::Brightness::dark, {400, 760}, true},
       }) {
    // A fresh container gives each shot the default settings. It has to come before store(), which
    // writes to whichever container is current.
    globalState().setContainer(std::make_unique<ProviderContainer>());
    store([](ThemeProps& p) { p.primaryColor = kGreen; });
    resize(s.size);
    open(s.brightness);
    if (s.sheet) {
      menu(u"#34C759"_s, u"Edit"_s);
      clockAdvance();
    }
    tavik::expectMatchesReference(tester.render(), s.name);
    if (s.sheet) {
      // Closes without confirming, so the next shot is drawn with no sheet over the section.
      closeSheet();
    }
  }
}

}  // namespace
}  // namespace ov::testing
