/*
 * Checks the set of widget states, the properties that resolve such a set to a value, and the
 * controller that tells listeners when its set changes. The set's mutators report whether anything
 * changed, and the controller test expects the same distinction in its notifications. Properties
 * are built from ordered rules, a function or a constant, and then resolved against literal sets.
 */
#include "toolkit/widgets/widget_state.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace tk;

namespace {

using S = WidgetState;

TEST(WidgetStates, SetReportsWhetherItChanged) {
  WidgetStates s;
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.insert(S::pressed));
  EXPECT_FALSE(s.insert(S::pressed)) << "already there";
  EXPECT_TRUE(s.set(S::error, true));
  // The states went in as pressed, then error; equality ignores that order.
  EXPECT_EQ(s, (WidgetStates{S::error, S::pressed}));
  EXPECT_EQ(s.size(), 2);
  EXPECT_FALSE(s.contains(S::hovered));
  EXPECT_TRUE(s.remove(S::pressed));
  EXPECT_FALSE(s.remove(S::pressed));
  EXPECT_EQ(s, WidgetStates{S::error});
  // The first and last states share no bit with the others.
  EXPECT_EQ(WidgetStates{}.with(S::hovered).with(S::error).size(), 2);
}

TEST(WidgetStateProperty, MapRulesAreTriedInOrder) {
  using Colour = std::optional<QColor>;
  // Disabled wins over everything, pressed over hovered; "any" catches the rest.
  const auto full = WidgetStateProperty<Colour>::fromMap({
      {S::disabled, QColor(Qt::gray)},
      {S::pressed, QColor(Qt::red)},
      {S::hovered | S::focused, QColor(Qt::blue)},
      {S::selected & !S::error, QColor(Qt::green)},
      {WidgetStateMatcher::any(), QColor(Qt::black)},
  });
  // Without a fallback rule, unmatched sets resolve to nothing.
  const auto partial = WidgetStateProperty<Colour>::fromMap({{S::disabled, QColor(Qt::gray)}});
  // An optional value type lets an unmatched set resolve to nullopt, which is what the partial map
  // expects in every case without disabled.
  struct Case {
    WidgetStates states;
    Colour full, partial;
  };
  // Sets matching several rules show the order: hovered with pressed gives red, as the pressed
  // rule stands earlier. Selected with error fails the "selected and not error" rule and falls
  // through to black.
  const Case cases[] = {
      {{}, QColor(Qt::black), std::nullopt},
      {{S::hovered}, QColor(Qt::blue), std::nullopt},
      {{S::focused}, QColor(Qt::blue), std::nullopt},
      {{S::hovered, S::pressed}, QColor(Qt::red), std::nullopt},
      {{S::pressed, S::disabled}, QColor(Qt::gray), QColor(Qt::gray)},
      {{S::selected}, QColor(Qt::green), std::nullopt},
      {{S::selected, S::error}, QColor(Qt::black), std::nullopt},
      {{S::dragged, S::scrolledUnder}, QColor(Qt::black), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "states of size " << c.states.size());
    EXPECT_EQ(full.resolve(c.states), c.full);
    EXPECT_EQ(partial.resolve(c.states), c.partial);
  }
}

TEST(WidgetStateProperty, FunctionsConstantsAndRequiredValues) {
  const auto byFocus = WidgetStateProperty<int>::resolveWith([](const WidgetStates& s) { return s.contains(S::focused) ? 2 : 1; });
  EXPECT_EQ(byFocus.resolve({}), 1);
  EXPECT_EQ(byFocus.resolve({S::focused, S::hovered}), 2);

  const auto always = WidgetStateProperty<double>::all(4.5);
  for (WidgetStates s : {WidgetStates{}, WidgetStates{S::disabled}, WidgetStates{S::pressed, S::error}})
    EXPECT_EQ(always.resolve(s), 4.5);

  // A required value with no matching rule is a clear error, not a made-up default.
  const auto required = WidgetStateProperty<int>::fromMap({{S::pressed, 3}});
  EXPECT_EQ(required.resolve({S::pressed}), 3);
  // A plain int has no empty state to return, so resolving an unmatched set throws, unlike the
  // optional colours above.
  EXPECT_THROW(required.resolve({S::hovered}), std::out_of_range);

  // Copies compare equal; separately built properties do not, even with equal rules.
  const auto copy = always;
  EXPECT_TRUE(copy == always);
  EXPECT_FALSE(WidgetStateProperty<double>::all(4.5) == always);
}

TEST(WidgetStatesController, NotifiesOnlyOnChange) {
  // Update steps read only state and on, replace steps only replacement; the remaining fields are
  // filler.
  struct Step {
    enum { update, replace } kind;
    WidgetState state;
    bool on;
    WidgetStates replacement;
    bool notifies;
  };
  const Step steps[] = {
      {Step::update, S::hovered, true, {}, true},
      {Step::update, S::hovered, true, {}, false},  // already hovered
      {Step::update, S::pressed, false, {}, false},  // never pressed
      {Step::update, S::pressed, true, {}, true},
      {Step::update, S::hovered, false, {}, true},
      {Step::replace, S::hovered, false, {S::pressed}, false},  // the same set
      {Step::replace, S::hovered, false, {S::disabled, S::selected}, true},
      {Step::update, S::disabled, false, {}, true},
  };
  WidgetStatesController controller;
  int notified = 0;
  WidgetStates heard;
  controller.addListener([&] {
    ++notified;
    heard = controller.value();  // listeners see the new set
  });
  // Running total of notifications: a step's bool adds 0 or 1, so both a missing and a surplus
  // call show up at the step that caused it.
  int expected = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    const Step& s = steps[i];
    if (s.kind == Step::update) {
      controller.update(s.state, s.on);
    } else {
      controller.setValue(s.replacement);
    }
    expected += s.notifies;
    EXPECT_EQ(notified, expected);
    if (s.notifies) {
      // Shows that the callback already read the set this step left behind, not the one before it.
      EXPECT_EQ(heard, controller.value());
    }
  }
  // The set goes from hovered to hovered and pressed, then pressed, then disabled and selected,
  // and removing disabled leaves selected.
  EXPECT_EQ(controller.value(), WidgetStates{S::selected});
  EXPECT_TRUE(controller.contains(S::selected));
}

}  // namespace
