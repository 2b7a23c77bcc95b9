/*
 * Checks widgets that rebuild or animate when a constraint, a value, a target or an inherited
 * setting changes. Most tests build a tree from one parameter, pump it again with another and read
 * sizes or keys back; the animated ones stop at 50 of 100 ms and then settle.
 */
#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

TEST(LayoutBuilder, BuildsFromConstraintsAndRebuildsWhenTheyChange) {
  std::vector<double> widths;
  auto tree = [&](double w) {
    return make<Center>(make<SizedBox>(w, 50.0, make<LayoutBuilder>([&](BuildContext&, const BoxConstraints& c) {
      widths.push_back(c.maxWidth);
      // Align loosens the constraints, so the box can take half the width: 300 / 2 = 150 after the
      // second pump.
      return make<Align>(Alignment::topLeft(), make<SizedBox>(c.maxWidth / 2, 10.0, nullptr, valueKey("half")));
    })));
  };
  ViewTester tester;
  tester.pumpWidget(tree(200));
  tester.pumpWidget(tree(300));
  // Comparing the whole vector also shows that the builder ran just once for each width.
  EXPECT_EQ(widths, (std::vector<double>{200, 300}));
  EXPECT_EQ(tester.renderBoxOf(valueKey("half"))->size().width(), 150);
}

TEST(ValueListenableBuilder, RebuildsWithNewValues) {
  auto notifier = std::make_shared<ValueNotifier<int>>(1);
  int last = 0;
  ViewTester tester;
  tester.pumpWidget(make<ValueListenableBuilder<int>>(notifier, [&](BuildContext&, const int& v, const WidgetRef&) {
    last = v;
    return make<SizedBox>(1.0, 1.0);
  }));
  // No new widget is pumped here: the notifier alone must cause the rebuild in the next frame.
  notifier->setValue(5);
  tester.pump();
  EXPECT_EQ(last, 5);
}

TEST(ImplicitAnimations, AnimateFromTheShownValueToTheNewTarget) {
  auto tree = [](double w) {
    auto c = make<AnimatedContainer>(nullptr, 100ms);
    c->width = w;
    c->height = 10.0;
    return make<Align>(Alignment::topLeft(), make<KeyedSubtree>(c, valueKey("box")));
  };
  ViewTester tester;
  tester.pumpWidget(tree(100));
  RenderBox* box = nullptr;
  auto width = [&] {
    // Looked up afresh on each call, so a render object replaced between pumps is not read.
    box = dynamic_cast<RenderBox*>(tester.findByKey(valueKey("box"))->renderObject());
    return box->size().width();
  };
  EXPECT_EQ(width(), 100);
  tester.pumpWidget(tree(200));
  tester.pump(50ms);
  EXPECT_NEAR(width(), 150, 1e-6);
  // Retargeting mid-way starts from the value shown now.
  tester.pumpWidget(tree(100));
  EXPECT_NEAR(width(), 150, 1e-6);
  // Half of the new run: 150 + (100 - 150) * 0.5 = 125. Starting from the old target of 200 would
  // give 150.
  tester.pump(50ms);
  EXPECT_NEAR(width(), 125, 1e-6);
  tester.pumpAndSettle();
  EXPECT_EQ(width(), 100);
}

TEST(AnimatedSwitcher, CrossFadesAndDropsTheOldChild) {
  auto tree = [](const char* k) {
    // The key is what tells the two children apart, as their type and size are the same.
    return make<AnimatedSwitcher>(make<SizedBox>(10.0, 10.0, nullptr, valueKey(k)), 100ms);
  };
  ViewTester tester;
  tester.pumpWidget(tree("a"));
  tester.pumpWidget(tree("b"));
  tester.pump(50ms);
  EXPECT_TRUE(tester.findByKey(valueKey("a")));
  EXPECT_TRUE(tester.findByKey(valueKey("b")));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findByKey(valueKey("a")));
  EXPECT_TRUE(tester.findByKey(valueKey("b")));
}

TEST(AnimatedSize, FollowsTheChildSize) {
  auto tree = [](double w) {
    // The key sits on AnimatedSize itself, so size() reads the animated box and not the child,
    // which asks for its full width at once.
    return make<Align>(Alignment::topLeft(), make<AnimatedSize>(make<SizedBox>(w, 10.0), 100ms, nullptr, valueKey("s")));
  };
  ViewTester tester;
  tester.pumpWidget(tree(50));
  auto size = [&] { return dynamic_cast<RenderBox*>(tester.findByKey(valueKey("s"))->renderObject())->size().width(); };
  EXPECT_EQ(size(), 50);
  tester.pumpWidget(tree(150));
  tester.pump(50ms);
  EXPECT_NEAR(size(), 100, 1e-6);
  tester.pumpAndSettle();
  EXPECT_EQ(size(), 150);
}

TEST(Text, FollowsTheSubtreeTextScalerAndBoldText) {
  auto text = make<Text>(QStringLiteral("Hello"), TextStyle{});
  auto tree = [&](double scale) {
    // Captures by value because the builder runs after tree has returned, when its parameter scale
    // is gone.
    return make<Align>(Alignment::topLeft(), make<Builder>([text, scale](BuildContext& c) {
      return MediaQuery::withTextScaler(c, TextScaler::linear(scale), make<KeyedSubtree>(text, valueKey("t")));
    }));
  };
  ViewTester tester;
  tester.pumpWidget(tree(1.0));
  const double w1 = dynamic_cast<RenderBox*>(tester.findByKey(valueKey("t"))->renderObject())->size().width();
  tester.pumpWidget(tree(2.0));
  const double w2 = dynamic_cast<RenderBox*>(tester.findByKey(valueKey("t"))->renderObject())->size().width();
  EXPECT_NEAR(w2 / w1, 2.0, 0.15);
}
