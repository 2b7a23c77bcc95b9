// Form sheets and the small views that head sheets: the card's place over the page and the
// keyboard, its dismissal, the entry point's choice by layout, the scopes content reads, the
// tool bar, the floating header's scrim and the overhang lift; and a picture of a form sheet.
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sheets/form_sheet.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/sheet_header.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/sheet_scroll.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "../shapes/reference_image.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include "probe.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Builds a navigator whose one starting route shows `home`. The widget is captured by value, so
// the page can rebuild with it long after this call returns. Each call makes its own UniqueKey, so
// the navigators of two calls never share a key, even when one is nested inside the other.
tk::WidgetRef navigator(tk::WidgetRef home) {
  auto page = std::make_shared<tk::PageRoute>([home](tk::BuildContext&) { return home; });
  return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page},
                                 std::make_shared<tk::UniqueKey>());
}

// One window with a themed navigator in it. The order of calls matters: home() fills `caller`,
// openForm() needs `caller` and fills `inForm`, and formRect() needs an open form.
struct Screen {
  explicit Screen(QSizeF size) : tester(size) {}
  // The focus manager is a single instance that outlives the screen. A destructor's body runs
  // before the members go, so focus moves to the root scope while the tester's tree still exists.
  ~Screen() { tk::FocusManager::instance().rootScope().requestFocus(); }
  // `caller` is written by the Probe when the page builds, so it is null until this has run.
  void home(tk::WidgetRef child = nullptr) {
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(), navigator(tk::make<Probe>(&caller, child))));
  }
  // A form sheet holding a box of `formHeight`; `closed` turns true when it goes.
  void openForm(double formHeight = 800) {
    // Reset on each opening, since a test may open a second form on the same screen after the
    // first has closed.
    closed = false;
    showFormSheet(*caller, [this, formHeight](tk::BuildContext& c) -> tk::WidgetRef {
      // Points at the context of the form opened last; it is of use only while that form is in the
      // tree.
      inForm = &c;
      // Without a width the box takes the card's. The height is a wish that the card may cut: 800
      // asked for in a window 600 high ends up as 520.
      return tk::make<tk::SizedBox>(std::nullopt, formHeight, nullptr, formKey);
    }).then([this](const tk::RouteResult&) { closed = true; });
    // Runs the opening to its end, so that rectangles read afterwards belong to a card at rest.
    tester.pumpAndSettle();
  }
  // The form's box in window coordinates. A form must be open, because the box found by the key is
  // used directly.
  QRectF formRect() const {
    tk::RenderBox* b = tester.renderBoxOf(formKey);
    return QRectF(b->localToGlobal({}), b->size());
  }
  tk::ViewTester tester;
  tk::BuildContext* caller = nullptr;
  tk::BuildContext* inForm = nullptr;
  // One key for the screen's whole life, so a form opened again is found the same way as the
  // first.
  tk::KeyRef formKey = std::make_shared<tk::UniqueKey>();
  bool closed = false;
};

// The card takes the room between its margins and a shorter form is centred in that room. Without
// a keyboard the room is 600 - 40 - 40 = 520, so a 200 high form starts at 40 + (520 - 200) / 2 =
// 200. With a 300 keyboard the bottom margin is 340 and the room 220, so a 100 high form starts at
// 40 + (220 - 100) / 2 = 100. The left edge is (800 - 440) / 2 = 180 throughout.
TEST(FormSheet, IsACentredCardAboveTheKeyboard) {
  struct Case {
    const char* name;
    double keyboard, formHeight;
    QRectF card;
  };
  // 800 × 600: 440 wide, 40 from every edge; the keyboard moves the bottom margin to K + 40.
  for (const Case& c : {Case{"tallForm", 0, 800, {180, 40, 440, 520}}, Case{"shortForm", 0, 200, {180, 200, 440, 200}},
                        Case{"keyboard", 300, 800, {180, 40, 440, 220}}, Case{"keyboardShortForm", 300, 100, {180, 100, 440, 100}}}) {
    SCOPED_TRACE(c.name);
    Screen s(QSizeF(800, 600));
    // Starts from the tester's own data and changes just the bottom inset, so the window size
    // stays as given. It is set before home() so that the first build already sees the keyboard.
    tk::MediaQueryData media = s.tester.mediaData();
    media.viewInsets.bottom = c.keyboard;
    s.tester.setMediaData(media);
    s.home();
    s.openForm(c.formHeight);
    EXPECT_EQ(s.formRect(), c.card);
    const SheetProvider* provider = SheetProvider::of(*s.inForm);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->type, SheetType::formSheet);
  }
  Screen narrow(QSizeF(700, 600));  // 700 − 80 leaves 620: still at most 440
  narrow.home();
  narrow.openForm();
  EXPECT_EQ(narrow.formRect().width(), 440);
}

TEST(FormSheet, TheBarrierPopsThroughPopGuardsUnlessAHandlerDecides) {
  Screen s(QSizeF(800, 600));
  s.home();
  s.openForm();
  tk::PointerTester mouse(s.tester);
  // The card begins at (180, 40), so this point is on the barrier.
  mouse.tap({20, 20});
  s.tester.pumpAndSettle();
  EXPECT_TRUE(s.closed);

  // The second form has its own context, so the handler below is registered with this form and not
  // with the one that has closed.
  s.openForm();
  int asked = 0;
  // The future returned is already complete. The form therefore stays open because the handler
  // took the decision, not because something is still being waited for.
  SheetDismissScope::of(*s.inForm)->set([&asked] {
    ++asked;
    tk::Completer<tk::Unit> done;
    done.complete();
    return done.future();
  });
  mouse.tap({20, 20});
  s.tester.pumpAndSettle();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(s.closed);
}

TEST(SheetEntry, TheLayoutPicksTheSheetAndFormsOpenOverASheetsPages) {
  {
    Screen mobile(QSizeF(400, 800));
    mobile.home();
    mobile.openForm(300);
    tk::NavigatorState& nav = tk::Navigator::of(*mobile.caller);
    // The cast gives null for another kind of route, and the assertion below then ends the test
    // before the pointer is used.
    auto* snap = dynamic_cast<SnapSheetRoute*>(nav.currentRoute());
    ASSERT_NE(snap, nullptr);
    // A form in a bottom sheet is sized by its content, here 300 high, so its content must not be
    // told that it fills a detent.
    EXPECT_TRUE(snap->fitsContent);
    EXPECT_EQ(SheetProvider::of(*mobile.inForm)->type, SheetType::bottomSheet);
    EXPECT_FALSE(SheetOverhangScope::fillsDetentOf(*mobile.inForm));
  }
  // On the desktop, from a page inside a sheet's own navigator, the form opens above it.
  Screen desk(QSizeF(800, 600));
  tk::BuildContext* inner = nullptr;
  // Two navigators are nested here: home() makes the outer one, and the sheet pages hold the inner
  // one with the second Probe.
  desk.home(tk::make<SheetPagesNavigator>(navigator(tk::make<Probe>(&inner))));
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(isSheetPage(*inner));
  EXPECT_FALSE(isSheetPage(*desk.caller));
  tk::NavigatorState& outer = tk::Navigator::of(*desk.caller);
  // Compares addresses: from the inner page the lookup must pass over the inner navigator and
  // return the very one that `caller` finds.
  EXPECT_EQ(&sheetNavigatorOf(*inner), &outer);
  // openForm() opens from `caller`, so pointing it at the inner page makes the form start from
  // there.
  desk.caller = inner;
  desk.openForm(300);
  EXPECT_NE(dynamic_cast<FormSheetRoute*>(outer.currentRoute()), nullptr);
  // The cover of the route under the form follows the form's animation.
  const std::vector<tk::Route*> routes = outer.routes();
  ASSERT_EQ(routes.size(), 2u);
  // The form has settled, so the page under it is fully covered.
  EXPECT_EQ(_coverOf(*routes[0])->value(), 1);
  // The form is a route of the outer navigator, so the nearest navigator from its context is the
  // outer one and the sheet's own pages are left alone.
  tk::Navigator::of(*desk.inForm).pop();
  desk.tester.pumpAndSettle();
  EXPECT_EQ(_coverOf(*routes[0])->value(), 0);
  EXPECT_EQ(sheetCoverOf(*inner)->value(), 0);
}

// The same lookups are made twice, first from a plain page and then from a snap sheet pushed above
// it. Outside a sheet they must give null or a default instead of failing, since shared content
// runs in both places.
TEST(SheetScopes, WhatContentFindsOutsideAndInsideSnapSheets) {
  Screen s(QSizeF(400, 800));
  s.home();
  EXPECT_EQ(SheetProvider::of(*s.caller), nullptr);
  EXPECT_EQ(SheetOverhangScope::of(*s.caller), nullptr);
  EXPECT_FALSE(SheetOverhangScope::fillsDetentOf(*s.caller));
  EXPECT_FALSE(isSheetPage(*s.caller));
  EXPECT_EQ(toString(SheetType::bottomSheet), QStringLiteral("SheetType.bottomSheet"));
  EXPECT_EQ(BuildContextExtension::appBarInset(*s.caller), 72);
  // Held in a shared pointer so that the controller lives through the check on the next line.
  const std::shared_ptr<tk::ScrollController> plain = sheetScrollController(*s.caller);
  EXPECT_EQ(dynamic_cast<_SheetScrollController*>(plain.get()), nullptr);

  tk::BuildContext* inSheet = nullptr;
  tk::Navigator::of(*s.caller).push(std::make_shared<SnapSheetRoute>(
      QStringLiteral("Close"), [&inSheet](tk::BuildContext&, auto) { return tk::make<Probe>(&inSheet); }, QColor(0, 0, 0, 80)));
  s.tester.pumpAndSettle();
  ASSERT_NE(inSheet, nullptr);
  // This sheet is pushed with no request to fit its content, and so fills its detent, unlike the
  // form in the mobile case above.
  EXPECT_TRUE(SheetOverhangScope::fillsDetentOf(*inSheet));
  EXPECT_NE(SheetOverhangScope::of(*inSheet), nullptr);
  EXPECT_EQ(BuildContextExtension::appBarInset(*inSheet), 68);
  EXPECT_EQ(SheetCornersScope::maybeOf(*inSheet), tk::BorderRadius::circular(28));
  EXPECT_NE(dynamic_cast<_SheetScrollController*>(sheetScrollController(*inSheet, 10).get()), nullptr);
}

TEST(SheetNesting, SafeNestedPopClosesAPagedSheetWholeWithTheResult) {
  Screen s(QSizeF(400, 800));
  s.home();
  std::optional<tk::RouteResult> popped;
  // Counts 100 for a pop that carries a value and 1 for one without. A total of 100 therefore
  // means one pop with a value; a second pop would make it 101 or 200.
  int sheetPops = 0;
  tk::BuildContext* inner = nullptr;
  auto provided = tk::make<SheetProvider>(SheetType::bottomSheet, tk::make<Probe>(&inner),
                                          [&sheetPops](const tk::RouteResult& r) { sheetPops += r.has_value() ? 100 : 1; });
  tk::Navigator::of(*s.caller).push(std::make_shared<tk::PageRoute>([provided](tk::BuildContext&) { return provided; }))
      .then([&popped](const tk::RouteResult& r) { popped = r; });
  s.tester.pumpAndSettle();
  BuildContextExtension::safeNestedPop(*inner, tk::RouteResult(5));
  s.tester.pumpAndSettle();
  EXPECT_EQ(sheetPops, 100) << "the sheet's own pop, once, with the value its opener waits for";
  // The provider's callback here merely counts and pops nothing, so the route holding it is still
  // open and its future has not completed.
  EXPECT_FALSE(popped);
  // Outside such a sheet the nearest navigator's top route closes with the value.
  std::optional<int> got;
  // This page is a route beside the one with the provider, not below it in the tree, so its
  // context finds no SheetProvider.
  tk::BuildContext* page = nullptr;
  tk::Navigator::of(*s.caller).push<int>(std::make_shared<tk::PageRoute>([&page](tk::BuildContext&) { return tk::make<Probe>(&page); }))
      .then([&got](const std::optional<int>& v) { got = v; });
  s.tester.pumpAndSettle();
  BuildContextExtension::safeNestedPop(*page, tk::RouteResult(5));
  s.tester.pumpAndSettle();
  EXPECT_EQ(got, 5);
}

TEST(SheetHeaders, TheToolBarShowsAHandleOnlyAtTheTopOfABottomSheet) {
  Screen s(QSizeF(400, 800));
  s.home(tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<SheetToolBar>(tk::make<tk::SizedBox>(100.0, 20.0), true),
                                                         tk::make<SheetToolBar>(tk::make<tk::SizedBox>(100.0, 20.0), false)}));
  // Compares exact types. The two bars differ in their last argument alone, so the one handle
  // found belongs to the bar given true.
  EXPECT_EQ(s.tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(SheetDragHandle); }).size(), 1u);
  // The same bar on a page inside a sheet's navigator: a spacer instead.
  Screen inner(QSizeF(400, 800));
  tk::BuildContext* c = nullptr;
  // The bar is given true here as well, so the missing handle comes from being on a sheet's page
  // and not from the flag.
  inner.home(tk::make<SheetPagesNavigator>(navigator(tk::make<Probe>(&c, tk::make<SheetToolBar>(tk::make<tk::SizedBox>(100.0, 20.0), true)))));
  EXPECT_EQ(inner.tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(SheetDragHandle); }).size(), 0u);
}

// Stop 0 is the solid top and stops 1 to 9 span the fade. From 0.5 to 1 in eight steps, stop 5 is
// four steps in: 0.5 + 4/8 * 0.5 = 0.75.
TEST(SheetHeaders, TheFloatingHeadersScrimFadesFromItsStartToItsExtension) {
  // fadeStart 0.5, no extension, over 100 px: solid at 0.9 down to 50 px, then easing to 0.
  const auto [stops, colors] = FloatingHeader::scrim(QColor(10, 20, 30), 0.5, 0, 100);
  ASSERT_EQ(stops.size(), 10u);
  ASSERT_EQ(colors.size(), 10u);
  EXPECT_DOUBLE_EQ(stops[0], 0);
  EXPECT_DOUBLE_EQ(stops[1], 0.5);
  EXPECT_DOUBLE_EQ(stops[5], 0.75);
  EXPECT_DOUBLE_EQ(stops[9], 1);
  // QColor stores its channels rounded, so alpha is compared with a tolerance.
  EXPECT_NEAR(colors[0].alphaF(), 0.9, 1e-3);
  EXPECT_NEAR(colors[1].alphaF(), 0.9, 1e-3);
  EXPECT_NEAR(colors[5].alphaF(), 0.45, 1e-3);  // the ease-in-out midpoint
  EXPECT_EQ(colors[9].alpha(), 0);
  // Only the alpha fades; the colour's own channels keep their values.
  EXPECT_EQ(colors[4].red(), 10);
  // An extension of 100 below a 100 px header: the fade starts at a quarter of the 200 px.
  EXPECT_DOUBLE_EQ(FloatingHeader::scrim(QColor(0, 0, 0), 0.5, 100, 200).first[1], 0.25);
}

// A 40 high bar at the bottom of an 800 high window has its top at 760. Outside a scope it stays
// there; inside one with a lift of 120 it moves up to 640.
TEST(SheetHeaders, TheOverhangLiftFollowsTheSheetsLift) {
  tk::KeyRef bar = std::make_shared<tk::UniqueKey>();
  Screen outside(QSizeF(400, 800));
  outside.home(tk::make<tk::Align>(tk::Alignment::bottomCenter(), tk::make<SheetOverhangLift>(tk::make<tk::SizedBox>(100.0, 40.0, nullptr, bar))));
  EXPECT_EQ(outside.tester.renderBoxOf(bar)->localToGlobal({}).y(), 760);

  auto lift = std::make_shared<tk::ValueNotifier<double>>(0.0);
  Screen in(QSizeF(400, 800));
  in.home(tk::make<SheetOverhangScope>(lift, false, tk::make<tk::Align>(tk::Alignment::bottomCenter(),
                                                                         tk::make<SheetOverhangLift>(tk::make<tk::SizedBox>(100.0, 40.0, nullptr, bar)))));
  // Changes the notifier alone and pumps no new widget, so the bar has to be listening to it in
  // order to move.
  lift->setValue(120);
  in.tester.pump();
  EXPECT_EQ(in.tester.renderBoxOf(bar)->localToGlobal({}).y(), 640);
}

TEST(FormSheetPicture, ACardOverTheScrim) {
  Screen s(QSizeF(640, 400));
  s.home();
  showFormSheet(*s.caller, [](tk::BuildContext& c) -> tk::WidgetRef {
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::Text>(QStringLiteral("New profile")), tk::make<tk::SizedBox>(std::nullopt, 40.0),
        tk::ColoredBox(BuildContextExtension::colorScheme(c).primary, tk::make<tk::SizedBox>(120.0, 32.0))});
    // Keeps the column as high as its children, so that the picture shows a card sized by its
    // content.
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::make<tk::Padding>(tk::EdgeInsets::all(24), column);
  });
  // The picture is taken once nothing moves any more, so it does not depend on the timing of the
  // opening.
  s.tester.pumpAndSettle();
  expectMatchesReference(s.tester.render(), "form_sheet");
}

}  // namespace
}  // namespace tavik
