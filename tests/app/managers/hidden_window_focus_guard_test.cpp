/*
 * Drives a focus guard through a shared visibility flag, pumping frames after each change and then
 * reading which node holds focus. Hiding must take focus away and refuse new requests; showing
 * must restore the earlier holder, if it still exists.
 */
#include "app/features/title_bar/ui/hidden_window_focus_guard.h"

#include "tests/app/managers/manager_fixture.h"
#include "toolkit/widgets/focus_widgets.h"

namespace ov::testing {
namespace {

class FocusGuardTest : public ::testing::Test {
 protected:
  // Two focusable boxes under the guard; `withSecond` false removes the second one.
  void mount(bool withSecond = true) {
    std::vector<tk::WidgetRef> children{tk::make<tk::Focus>(tk::make<tk::SizedBox>(10.0, 10.0), &first)};
    if (withSecond) children.push_back(tk::make<tk::Focus>(tk::make<tk::SizedBox>(10.0, 10.0), second.get()));
    // Each mount passes the same notifier, so mounting again while hidden leaves the guard hidden.
    tester.pumpWidget(tk::make<HiddenWindowFocusGuard>(shown, tk::make<tk::Column>(std::move(children))));
  }
  tk::FocusNode* primary() { return tk::FocusManager::instance().primaryFocus(); }

  // The nodes outlive the view that holds them.
  std::shared_ptr<tk::ValueNotifier<bool>> shown = std::make_shared<tk::ValueNotifier<bool>>(true);
  tk::FocusNode first{QStringLiteral("first")};
  std::unique_ptr<tk::FocusNode> second = std::make_unique<tk::FocusNode>(QStringLiteral("second"));
  // Declared last, so it is destroyed first, while the nodes its widgets point to still exist.
  tk::ViewTester tester{QSizeF(200, 200)};
};

TEST_F(FocusGuardTest, AHiddenWindowHoldsNoFocusAndGetsItBackWhenShown) {
  mount();
  second->requestFocus();
  tester.pump();
  ASSERT_EQ(primary(), second.get());

  shown->setValue(false);
  tester.pump();
  EXPECT_FALSE(second->hasFocus());
  first.requestFocus();
  tester.pump();
  EXPECT_FALSE(first.hasFocus()) << "nothing under the guard takes focus while hidden";

  shown->setValue(true);
  tester.pump();
  tester.pump();
  // The request refused while hidden did not replace the remembered node.
  EXPECT_EQ(primary(), second.get());
}

TEST_F(FocusGuardTest, ANodeRemovedWhileHiddenGetsNothingBack) {
  mount();
  second->requestFocus();
  tester.pump();
  shown->setValue(false);
  tester.pump();
  // Unmounts the second box before its node is freed, since the widget holds a raw pointer.
  mount(false);
  second.reset();
  shown->setValue(true);
  tester.pump();
  tester.pump();
  EXPECT_FALSE(first.hasFocus());
  // Focus may rest nowhere or outside the guard, but not on a substitute beneath it.
  EXPECT_TRUE(primary() == nullptr || !primary()->isDescendantOf(&tester.findState<HiddenWindowFocusGuardState>()->node()));
}

}  // namespace
}  // namespace ov::testing
