// The keyboard inset hold: what bottom inset and padding a page sees as the keyboard moves,
// by whether the page is active and whether the focus is inside it.
#include "app/tavik_ui/goo/page_activity.h"
#include "app/tavik_ui/inset_hold/keyboard_inset_hold.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// A page in its own focus node, with a field inside the hold, under an activity scope.
class InsetHoldFixture : public ::testing::Test {
 protected:
  void show(bool active) {
    auto reader = tk::make<tk::Builder>([this](tk::BuildContext& c) {
      seenInset = tk::MediaQuery::viewInsetsOf(c).bottom;
      seenPadding = tk::MediaQuery::paddingOf(c).bottom;
      ++builds;
      return tk::make<tk::Focus>(tk::SizedBox::expand(), &field);
    });
    tester.pumpWidget(tk::make<PageActivityScope>(active, tk::make<tk::Focus>(tk::make<KeyboardInsetHold>(reader), &page)));
  }
  void keyboard(double inset, double padding = 0) {
    tk::MediaQueryData d = tester.mediaData();
    d.viewInsets.bottom = inset;
    d.padding.bottom = padding;
    tester.setMediaData(d);
    tester.pump();
  }
  void TearDown() override {
    field.unfocus();
    tester.pump();
  }
  // The nodes outlive the view that places them.
  tk::FocusNode page{QStringLiteral("page")}, field{QStringLiteral("field")};
  tk::ViewTester tester{QSizeF(300, 400)};
  double seenInset = -1, seenPadding = -1;
  int builds = 0;
};

TEST_F(InsetHoldFixture, AnInactivePageFollowsTheKeyboardDownButNeverUp) {
  show(false);
  EXPECT_EQ(seenInset, 0);
  struct Step {
    double keyboard, padding, seenInset, seenPadding;
  };
  // Opened elsewhere: the page stays at 0, its padding with it.
  for (const Step s : {Step{300, 20, 0, 0}, Step{0, 0, 0, 0}}) {
    keyboard(s.keyboard, s.padding);
    EXPECT_EQ(seenInset, s.seenInset) << s.keyboard;
    EXPECT_EQ(seenPadding, s.seenPadding) << s.keyboard;
  }
}

TEST_F(InsetHoldFixture, AHeldInsetStaysAtTheLowestValueSeenWhileInactive) {
  keyboard(300, 10);
  show(false);
  EXPECT_EQ(seenInset, 300) << "the page was laid out with this keyboard";
  for (const auto& [kb, expected] : {std::pair{200.0, 200.0}, {250.0, 200.0}, {120.0, 120.0}, {400.0, 120.0}, {0.0, 0.0}}) {
    keyboard(kb, 10);
    EXPECT_EQ(seenInset, expected) << kb;
    EXPECT_EQ(seenPadding, 10);
  }
}

TEST_F(InsetHoldFixture, FocusEnteringTheHeldPageReleasesTheHold) {
  show(false);
  keyboard(300);
  EXPECT_EQ(seenInset, 0);
  field.requestFocus();
  tester.pump();
  EXPECT_EQ(seenInset, 300) << "the page being typed into follows its keyboard";
  keyboard(350);
  EXPECT_EQ(seenInset, 350);
}

TEST_F(InsetHoldFixture, AnActivePageWithFocusElsewhereLetsGoOnceTheKeyboardIsAtOrBelowTheHold) {
  show(false);
  keyboard(300);
  EXPECT_EQ(seenInset, 0);
  show(true);
  EXPECT_EQ(seenInset, 0) << "the keyboard is still above the held inset";
  keyboard(200);
  EXPECT_EQ(seenInset, 0);
  keyboard(0);
  EXPECT_EQ(seenInset, 0);
  keyboard(280);
  EXPECT_EQ(seenInset, 280) << "released: the live inset passes through";
}

TEST_F(InsetHoldFixture, FocusChangesRebuildOnlyAHeldPage) {
  show(true);
  keyboard(100);
  const int before = builds;
  field.requestFocus();
  tester.pump();
  field.unfocus();
  tester.pump();
  EXPECT_EQ(builds, before) << "nothing is held, so focus changes leave the page alone";
}

}  // namespace
}  // namespace tavik
