/*
 * Checks that a provider overridden by a StateScope is served from a container of that scope,
 * while the other providers are reached through it in the app-wide container. Two small widgets
 * read the providers while they build and add to a counter owned by the fixture. A test mounts one
 * under a scope, changes a value through a container's notifier, pumps the tester, and then tells
 * from the counter and the text kept in the state whether the view was rebuilt. The fixture
 * installs a new app-wide container before each test, so no value passes from one test to the
 * next.
 */
#include "app/common/ui/state_scope.h"

#include "app/providers/global_state.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

struct Draft {
  QString name;
  qint64 port = 0;
  bool operator==(const Draft&) const = default;
};

// A working copy that exists only where a scope overrides it.
class DraftNotifier final : public AutoDisposeNotifierMixin<Draft> {
 public:
  // Throws, so a read where nothing overrides the provider fails instead of yielding an empty
  // draft. The app container's read below expects this failure as a StateError.
  Draft build(Ref&) override { throwMustBeOverridden(u"draftProvider"_s); }
};
inline const NotifierProvider<DraftNotifier> draftProvider("draftProvider");
// An app-wide value, reached through every scope.
inline const NotifierProvider<ValueNotifier<qint64>> appCountProvider("appCountProvider");

// Shows the draft's name, selected from the record, and counts its builds.
class NameLabel final : public tk::StatefulWidget {
 public:
  explicit NameLabel(int* builds) : builds(builds) {}
  // Belongs to the test and must outlive the view. Being outside the widget and its state, the
  // count goes on when either is replaced.
  int* builds;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class NameLabelState final : public tk::State<NameLabel> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    ++*widget().builds;
    // Only the name is selected, so a write that leaves the name equal asks for no build. The
    // app-wide count below is watched whole.
    shown = _watches.select(context, draftProvider, [](const Draft& d) { return d.name; });
    count = _watches.watch(context, appCountProvider);
    return tk::make<tk::SizedBox>(10.0, 10.0);
  }
  QString shown;
  // Starts at a value the provider does not begin with, so the later check for 0 proves that build
  // read it.
  qint64 count = -1;

 private:
  StateWatches _watches{[this] { setState(); }};
};

std::unique_ptr<tk::StateBase> NameLabel::createState() const { return std::make_unique<NameLabelState>(); }

// Shows one field of the draft, the one its widget names; counts its builds.
class FieldLabel final : public tk::StatefulWidget {
 public:
  FieldLabel(bool port, int* builds) : port(port), builds(builds) {}
  bool port;
  int* builds;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FieldLabelState final : public tk::State<FieldLabel> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    ++*widget().builds;
    const bool port = widget().port;
    // The selector holds its own copy of port, because it is run again on later changes of the
    // draft, after this build has returned. Each build hands over a new selector, which is how a
    // changed widget().port reaches the watch.
    shown = _watches.select(context, draftProvider, [port](const Draft& d) { return port ? QString::number(d.port) : d.name; });
    return tk::make<tk::SizedBox>(10.0, 10.0);
  }
  QString shown;

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> FieldLabel::createState() const { return std::make_unique<FieldLabelState>(); }

class StateScopeTest : public ::testing::Test {
 protected:
  void SetUp() override { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  void TearDown() override { globalState().setContainer(nullptr); }

  void show(tk::WidgetRef child) {
    tester.pumpWidget(tk::make<tk::Center>(std::move(child)));
  }
  // Needs a mounted NameLabel: the result of the search is dereferenced at once.
  NameLabelState& label() { return *tester.findState<NameLabelState>(); }
  // Starts from the label's own element, so it gives the container that the label itself sees,
  // that of the scope nearest above it.
  ProviderContainer& scopeContainer() { return StateScope::containerOf(*tester.find([](tk::Element& e) {
    return dynamic_cast<NameLabelState*>(e.stateBase()) != nullptr; })); }

  tk::ViewTester tester{QSizeF(200, 200)};
  int builds = 0;
};

// The count is the evidence. It is 1 after mounting and stays 1 when the port goes from 7890 to
// 7891, since the selected name is still "Auto". It becomes 2 with "Fallback" and 3 when the name
// returns to "Auto".
TEST_F(StateScopeTest, ASelectionRebuildsOnlyWhenItsFieldChanges) {
  show(tk::make<StateScope>(QList<StateOverride>{draftProvider.overrideWithBuild([](Ref&, DraftNotifier&) {
                              return Draft{u"Auto"_s, 7890};
                            })},
                            tk::make<NameLabel>(&builds)));
  ASSERT_EQ(builds, 1);
  EXPECT_EQ(label().shown, u"Auto"_s);
  ProviderContainer& scoped = scopeContainer();
  EXPECT_NE(&scoped, &globalState().container());

  scoped.notifier(draftProvider).update([](Draft d) { d.port = 7891; return d; });
  tester.pump();
  EXPECT_EQ(builds, 1) << "another field of the record changed";

  scoped.notifier(draftProvider).update([](Draft d) { d.name = u"Fallback"_s; return d; });
  tester.pump();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(label().shown, u"Fallback"_s);

  // Back to the first name: a change against the last selection, so one more build.
  scoped.notifier(draftProvider).update([](Draft d) { d.name = u"Auto"_s; return d; });
  tester.pump();
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(label().shown, u"Auto"_s);
}

TEST_F(StateScopeTest, ProvidersThatAreNotOverriddenLiveInTheAppContainer) {
  show(tk::make<StateScope>(QList<StateOverride>{draftProvider.overrideWithValue(Draft{u"A"_s, 1})},
                            tk::make<NameLabel>(&builds)));
  EXPECT_EQ(label().count, 0);
  // Written in the app container and seen by the label below the scope: 0 becomes 5. The scope's
  // container then reads the same 5, so it passes the request on and keeps no count of its own.
  globalState().container().notifier(appCountProvider).setValue(5);
  tester.pump();
  EXPECT_EQ(label().count, 5);
  EXPECT_EQ(scopeContainer().read(appCountProvider), 5);
  // The working copy is the scope's alone.
  EXPECT_THROW(globalState().container().read(draftProvider), StateError);
}

TEST_F(StateScopeTest, NestedScopesSeeTheNearestOverride) {
  show(tk::make<StateScope>(
      QList<StateOverride>{draftProvider.overrideWithValue(Draft{u"outer"_s, 1})},
      tk::make<StateScope>(QList<StateOverride>{draftProvider.overrideWithValue(Draft{u"inner"_s, 2})},
                           tk::make<NameLabel>(&builds))));
  EXPECT_EQ(label().shown, u"inner"_s);
}

TEST_F(StateScopeTest, ClosingTheScopeEndsItsWatches) {
  show(tk::make<StateScope>(QList<StateOverride>{draftProvider.overrideWithValue(Draft{u"A"_s, 1})},
                            tk::make<NameLabel>(&builds)));
  ASSERT_EQ(label().shown, u"A"_s);
  // Replaces the scope and the label, so label() must not be called from here on. The write of 9
  // that follows would raise the count to 2 if the label's watch of the app-wide value were still
  // active.
  show(tk::make<tk::SizedBox>(1.0, 1.0));
  // Writing the app-wide value afterwards reaches no closed subscription.
  globalState().container().notifier(appCountProvider).setValue(9);
  tester.pump();
  EXPECT_EQ(builds, 1);
}

// A selector that captures what the view shows follows the view when it is given another field:
// the change of the new field rebuilds it, the old field's no longer does.
TEST_F(StateScopeTest, ASelectionFollowsTheFieldItsViewNowShows) {
  // Both shows use the same key, so the second one updates the mounted scope and label in place.
  // The reference to the label's state taken between them depends on that.
  auto scoped = [&](bool port) {
    return tk::make<StateScope>(QList<StateOverride>{draftProvider.overrideWithValue(Draft{u"Auto"_s, 7890})},
                                tk::make<FieldLabel>(port, &builds), tk::valueKey(1));
  };
  show(scoped(false));
  auto& state = *tester.findState<FieldLabelState>();
  EXPECT_EQ(state.shown, u"Auto"_s);
  show(scoped(true));
  ASSERT_EQ(builds, 2);
  EXPECT_EQ(state.shown, u"7890"_s);
  ProviderContainer& container = StateScope::containerOf(*tester.find([](tk::Element& e) {
    return dynamic_cast<FieldLabelState*>(e.stateBase()) != nullptr; }));
  // The steps share one mounted view, so their order matters and builds is a running total. It
  // starts at 2, one build for each show; the name change leaves it at 2 and the port change makes
  // it 3.
  struct Step {
    const char* name;
    std::function<Draft(Draft)> change;
    int builds;
    QString shown;
  } steps[] = {
      {"the old field", [](Draft d) { d.name = u"Fallback"_s; return d; }, 2, u"7890"_s},
      {"the new field", [](Draft d) { d.port = 7891; return d; }, 3, u"7891"_s},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    container.notifier(draftProvider).update(step.change);
    tester.pump();
    EXPECT_EQ(builds, step.builds);
    EXPECT_EQ(state.shown, step.shown);
  }
}

}  // namespace
}  // namespace ov::testing
