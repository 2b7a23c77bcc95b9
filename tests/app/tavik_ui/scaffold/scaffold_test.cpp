/*
 * Checks where TavikScaffold puts its bar, header, body and foot, and which insets it passes down
 * to them. A Probe placed as the body or header copies the insets it reads from its build context
 * into a Seen, while keys let rectOf find the laid-out boxes. Each test pumps a scaffold, alone or
 * inside inset or sheet scopes, and compares the two: space the scaffold has already taken up must
 * not be reported to the body again, and space covered by floating parts must be.
 */
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"

#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// What a view saw of the insets where it was built.
struct Seen {
  // Starts at -1, which none of the expected insets equals, so a view that was never built cannot
  // pass for one that saw 0.
  double mediaTop = -1, mediaBottomInset = -1;
  // Empty means there is no such scope above the view, which differs from a scope that says 0.
  std::optional<double> floatingBar, topInset;
  double bottomScope = -1, bottomInset = -1, appBarInset = -1;
};

class Probe final : public tk::StatelessWidget {
 public:
  // The Seen is not owned and has to outlive the pumps. Without a height the probe leaves its
  // height to the constraints it gets.
  Probe(Seen* seen, std::optional<double> height, tk::KeyRef key) : tk::StatelessWidget(std::move(key)), seen(seen), height(height) {}
  Seen* seen;
  std::optional<double> height;
  tk::WidgetRef build(tk::BuildContext& c) const override {
    // Reading through the context also makes the probe depend on these scopes, so it builds again
    // and overwrites the record when one of them changes.
    seen->mediaTop = tk::MediaQuery::paddingOf(c).top;
    seen->mediaBottomInset = tk::MediaQuery::viewInsetsOf(c).bottom;
    seen->floatingBar = FloatingBarScope::of(c);
    seen->topInset = TopInsetScope::of(c);
    seen->bottomScope = BottomInsetScope::of(c);
    seen->bottomInset = BuildContextExtension::bottomInset(c);
    seen->appBarInset = BuildContextExtension::appBarInset(c);
    return tk::make<tk::SizedBox>(std::nullopt, height);
  }
};

class ScaffoldFixture : public ::testing::Test {
 protected:
  ScaffoldFixture() : tester(QSizeF(400, 600)) {
    tk::MediaQueryData media = tester.mediaData();
    media.padding = {0, 24, 0, 10};  // a status line at the top, a home indicator below
    tester.setMediaData(media);
  }
  // The builders capture the fixture to reach its keys and records, so the widget must not be
  // built after the fixture is gone.
  std::shared_ptr<TavikScaffold> scaffold(bool withHeader) {
    auto s = tk::make<TavikScaffold>(tk::make<Probe>(&body, std::nullopt, bodyKey));
    s->bar = tk::make<ScaffoldBar>([this](tk::BuildContext&) { return tk::make<tk::SizedBox>(tk::kInfinity, 72.0, nullptr, barKey); });
    if (withHeader) s->headerBuilder = [this](tk::BuildContext&) { return tk::make<Probe>(&header, 40.0, headerKey); };
    return s;
  }
  QRectF rectOf(const tk::KeyRef& key) {
    tk::RenderBox* box = tester.renderBoxOf(key);
    if (!box) return {};
    return QRectF(box->localToGlobal(QPointF()), box->size());
  }
  tk::ViewTester tester;
  Seen body, header;
  tk::KeyRef bodyKey = tk::valueKey("body"), headerKey = tk::valueKey("header"), barKey = tk::valueKey("bar"),
             footKey = tk::valueKey("foot");
};

TEST_F(ScaffoldFixture, WithoutAHeaderTheBodyReachesUnderTheBar) {
  tester.pumpWidget(tk::make<TopInsetScope>(std::optional<double>(12), scaffold(false)));
  EXPECT_EQ(rectOf(barKey), QRectF(0, 0, 400, 72));
  EXPECT_EQ(rectOf(bodyKey).top(), 0);
  // The bar's box covers 0 to 72, but the body is told 96: the safe area of 24 counts on top of
  // the bar's 72.
  EXPECT_EQ(body.mediaTop, 24 + 72);
  EXPECT_EQ(body.floatingBar, 24 + 72);
  EXPECT_EQ(body.appBarInset, 24 + 72);
  EXPECT_EQ(body.topInset, 12);  // republished unchanged

  // Without a scope above there is no top inset to pass on, and the scaffold must not make one up.
  tester.pumpWidget(scaffold(false));
  EXPECT_EQ(body.topInset, std::nullopt);
}

TEST_F(ScaffoldFixture, AHeaderStartsAtTheBarsEdgeAndTheBodyBelowIt) {
  tester.pumpWidget(tk::make<TopInsetScope>(std::optional<double>(12), scaffold(true)));
  EXPECT_EQ(rectOf(headerKey).top(), 24 + 72);
  // The header starts at 96 and is 40 high, so the body starts at 136. It now lies clear of the
  // bar, so the top insets it sees drop to 0, the outer 12 included.
  EXPECT_EQ(rectOf(bodyKey).top(), 24 + 72 + 40);
  EXPECT_EQ(body.mediaTop, 0);
  EXPECT_EQ(body.floatingBar, 0);
  EXPECT_EQ(body.topInset, 0);
  // The header itself still lies under the floating bar's reach.
  EXPECT_EQ(header.floatingBar, 24 + 72);
}

TEST_F(ScaffoldFixture, AFootAddsItsExtentToTheBottomInset) {
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hidden foot" : "shown foot");
    auto s = scaffold(false);
    s->foot = tk::make<tk::SizedBox>(200.0, 48.0, nullptr, footKey);
    // A hidden foot is left out of the tree but keeps its share of the inset, so the content does
    // not shift when the foot comes and goes.
    s->hideFoot = hide;
    tester.pumpWidget(tk::make<BottomInsetScope>(80.0, s));
    // The foot of 48 counts as 64, on top of the 80 from the scope outside. The safe area of 10 is
    // not part of the scope; bottomInset adds it, for 154 in all.
    EXPECT_EQ(body.bottomScope, 80 + 64);
    EXPECT_EQ(body.bottomInset, 80 + 64 + 10);
    if (hide) {
      EXPECT_EQ(tester.findByKey(footKey), nullptr);
    } else {
      // Centred, (400 - 200) / 2 = 100, and flush with the bottom edge: neither the outer inset
      // nor the safe area lifts it.
      EXPECT_EQ(rectOf(footKey), QRectF(100, 600 - 48, 200, 48));
    }
  }
}

TEST_F(ScaffoldFixture, TheBodyMakesRoomForTheKeyboardUnlessToldNotTo) {
  tk::MediaQueryData media = tester.mediaData();
  media.viewInsets.bottom = 250;
  tester.setMediaData(media);
  // The unset value stands for the default, which is to resize.
  for (const std::optional<bool> resize : {std::optional<bool>(), std::optional<bool>(false)}) {
    SCOPED_TRACE(resize ? "not resized" : "resized");
    auto s = scaffold(false);
    s->resizeToAvoidBottomInset = resize;
    tester.pumpWidget(s);
    const bool resized = resize.value_or(true);
    EXPECT_EQ(rectOf(bodyKey).height(), resized ? 600 - 250 : 600);
    // Once the body has been shortened to 350 the keyboard's inset is used up and must read 0, or
    // the content would make room for it twice. Left at 600, the body has to see the 250 itself.
    EXPECT_EQ(body.mediaBottomInset, resized ? 0 : 250);
  }
}

TEST_F(ScaffoldFixture, LookupsOutsideAnyScaffold) {
  tester.pumpWidget(tk::make<Probe>(&body, std::nullopt, bodyKey));
  EXPECT_EQ(body.bottomInset, 10);   // only the safe area
  // With no floating bar scope above, the lookup falls back to the safe area plus 72; a scope's
  // value replaces that sum entirely.
  EXPECT_EQ(body.appBarInset, 24 + 72);
  tester.pumpWidget(tk::make<FloatingBarScope>(30.0, tk::make<Probe>(&body, std::nullopt, bodyKey)));
  EXPECT_EQ(body.appBarInset, 30);
}

// In a bottom or form sheet the bar is the sheet's tool bar floating over the content, which
// starts below the safe area and learns a floating bar of 68; a sheet that fills its detent gets
// a full-height scaffold, one that does not a scaffold as tall as its content, clipped to the
// sheet's corners in a bottom sheet.
TEST_F(ScaffoldFixture, InACompactSheetTheBarIsTheSheetsToolBarAndAShortSheetFitsItsContent) {
  struct Case {
    const char* name;
    SheetType type;
    bool fillsDetent;
    double height;  // of the scaffold
    bool clipped;
  } cases[] = {{"form sheet at its detent", SheetType::formSheet, true, 600, false},
               {"short form sheet", SheetType::formSheet, false, 24 + 100, false},
               {"short bottom sheet", SheetType::bottomSheet, false, 24 + 100, true}};
  const tk::KeyRef scaffoldKey = tk::valueKey("scaffold");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = tk::make<TavikScaffold>(tk::make<Probe>(&body, 100.0, bodyKey), scaffoldKey);
    s->bar = tk::make<ScaffoldBar>([this](tk::BuildContext&) { return tk::make<tk::SizedBox>(tk::kInfinity, 48.0, nullptr, barKey); });
    s->foot = tk::make<tk::SizedBox>(200.0, 48.0, nullptr, footKey);
    auto overhang = std::make_shared<tk::ValueNotifier<double>>(0.0);
    // Align loosens the constraints, so a short sheet's scaffold can shrink to 24 + 100 = 124
    // instead of being stretched to the window's 600.
    tester.pumpWidget(tk::make<SheetProvider>(
        c.type, tk::make<SheetOverhangScope>(overhang, !c.fillsDetent, tk::make<tk::Align>(tk::Alignment::bottomCenter(), s))));
    EXPECT_EQ(rectOf(scaffoldKey).height(), c.height);
    EXPECT_EQ(rectOf(bodyKey).top() - rectOf(scaffoldKey).top(), 24);  // the safe area, not the bar
    EXPECT_EQ(body.floatingBar, 68);
    // Only the foot's 64; there is no outer bottom scope here to add to it.
    EXPECT_EQ(body.bottomScope, 64);
    const QRectF bar = rectOf(barKey);
    EXPECT_EQ(bar.height(), 48);
    EXPECT_LT(bar.bottom(), rectOf(bodyKey).top() + 68) << "the tool bar floats over the content's top";
    EXPECT_EQ(rectOf(footKey).bottom(), rectOf(scaffoldKey).bottom());
    int clips = 0;
    // Walks from the body up to the root, so a clip at any level counts. Only whether there is one
    // matters, not how many.
    for (tk::RenderObject* r = tester.renderBoxOf(bodyKey); r; r = r->parent()) clips += dynamic_cast<tk::RenderClip*>(r) != nullptr;
    EXPECT_EQ(clips > 0, c.clipped);
  }
}

TEST_F(ScaffoldFixture, ARelayoutOfTheBodyLeavesTheFrameAlone) {
  tester.pumpWidget(scaffold(false));
  tk::RenderBox* box = tester.renderBoxOf(bodyKey);
  ASSERT_NE(box, nullptr);
  tk::RenderObject* boundary = box->parent();
  while (boundary && !dynamic_cast<_RenderBodyBoundary*>(boundary)) boundary = boundary->parent();
  ASSERT_NE(boundary, nullptr);
  // Layout changes inside a relayout boundary stop there, so a body that lays itself out again
  // does not cause the bar and foot to be laid out too.
  EXPECT_TRUE(boundary->isRelayoutBoundary());
}

}  // namespace
}  // namespace tavik
