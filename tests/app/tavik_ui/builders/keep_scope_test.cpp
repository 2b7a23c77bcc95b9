#include "app/tavik_ui/builders/keep_scope.h"

#include "app/tavik_ui/lists/tavik_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// A row that counts its own builds in its state: a new state starts at zero again.
class Counter final : public tk::StatefulWidget {
 public:
  explicit Counter(tk::KeyRef key) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};
class CounterState final : public tk::State<Counter> {
 public:
  int value = 0;
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::SizedBox>(std::nullopt, 50.0); }
};
std::unique_ptr<tk::StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

CounterState* stateOf(tk::ViewTester& t, int row) {
  tk::Element* e = t.findByKey(tk::valueKey(row));
  return e ? static_cast<CounterState*>(e->stateBase()) : nullptr;
}

// Keep-alives are on in a list view unless it turns them off.
TEST(KeepScopeTest, KeptRowsSurviveBeingScrolledOutAndOthersGo) {
  for (const bool byDefault : {true, false}) {
  SCOPED_TRACE(byDefault ? "the list view's default" : "asked for");
  tk::ViewTester tester(QSizeF(400, 600));
  auto controller = std::make_shared<tk::ScrollController>();
  std::set<int> kept{0, 3};
  auto make = [&] {
  auto view = tk::make<TavikListView>(200, [&](tk::BuildContext&, int i) -> tk::WidgetRef {
    tk::WidgetRef row = tk::make<Counter>(tk::valueKey(i));
    // The scope sits deep in the row, under a padding.
    if (kept.count(i)) row = tk::make<tk::Padding>(tk::EdgeInsets{}, tk::make<KeepScope>(row));
    return row;
  });
  view->controller = controller;
  view->itemExtent = 50;
  if (!byDefault) view->addAutomaticKeepAlives = true;
  return view;
  };
  tester.pumpWidget(make());
  tester.pump();
  for (int i : {0, 1, 3}) {
    ASSERT_TRUE(stateOf(tester, i));
    stateOf(tester, i)->value = 10 + i;
  }
  controller->jumpTo(5000);
  tester.pump();
  tester.pump();
  EXPECT_FALSE(stateOf(tester, 1));
  ASSERT_TRUE(stateOf(tester, 0));
  EXPECT_EQ(stateOf(tester, 0)->value, 10) << "the kept state, out of view";
  controller->jumpTo(0);
  tester.pump();
  EXPECT_EQ(stateOf(tester, 0)->value, 10);
  EXPECT_EQ(stateOf(tester, 3)->value, 13);
  EXPECT_EQ(stateOf(tester, 1)->value, 0);  // built anew

  // A kept row that stops asking is dropped while out of view.
  controller->jumpTo(5000);
  tester.pump();
  ASSERT_TRUE(stateOf(tester, 3));
  kept = {0};
  tester.pumpWidget(make());
  tester.pump();
  tester.pump();
  EXPECT_FALSE(stateOf(tester, 3));
  ASSERT_TRUE(stateOf(tester, 0));
  EXPECT_EQ(stateOf(tester, 0)->value, 10);
  }
}

}  // namespace
}  // namespace tavik
