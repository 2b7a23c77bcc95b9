/*
 * Tests the provider container through small graphs of providers, several of which count their
 * builds. A notifier holds the source record; derived providers watch it, so a write reaches what
 * hangs on it and listeners hear the results. The global providers are only descriptions: values
 * live in a container, which is why tests can share them while each makes its own containers. The
 * fake clock drives disposal and delays, so flush and advance decide when unobserved values go and
 * when fetches finish. The global counters are shared and must be reset by the test or its SetUp.
 */
#include "app/providers/state/container.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "app/common/clock.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

// ---------------------------------------------------------------------------------------------
// A small graph: a record source, a field selection, a value derived from the selection, and a
// diamond over the source.

struct Point {
  qint64 x = 0;
  qint64 y = 0;
  OV_RECORD(Point, field("x", &Point::x), field("y", &Point::y))
};

class PointNotifier : public AutoDisposeNotifierMixin<Point> {
 public:
  Point build(Ref&) override { return Point{1, 2}; }
};

// Build counts, incremented inside the provider lambdas, so a cached read leaves them unchanged.
struct Counts {
  int x = 0, doubled = 0, left = 0, right = 0, joined = 0;
};
Counts counts;

const NotifierProvider<PointNotifier> pointProvider("pointProvider");
// Watches the whole record but returns one field, which makes it a filter: it runs on a change of
// y too, yet a provider that watches it reruns only if x differs.
const Provider<qint64> xProvider("xProvider", [](Ref& ref) {
  ++counts.x;
  return ref.watch(pointProvider).x;
});
const Provider<qint64> doubledProvider("doubledProvider", [](Ref& ref) {
  ++counts.doubled;
  return ref.watch(xProvider) * 2;
});
const Provider<qint64> leftProvider("leftProvider", [](Ref& ref) {
  ++counts.left;
  return ref.watch(pointProvider).y + 1;
});
const Provider<qint64> rightProvider("rightProvider", [](Ref& ref) {
  ++counts.right;
  return ref.watch(pointProvider).y + 2;
});
const Provider<qint64> joinedProvider("joinedProvider", [](Ref& ref) {
  ++counts.joined;
  return ref.watch(leftProvider) + ref.watch(rightProvider);
});

class ContainerTest : public ::testing::Test {
 protected:
  // The counters are global, so without this the exact counts would depend on which tests ran
  // before.
  void SetUp() override { counts = {}; }
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
};

TEST_F(ContainerTest, DerivedValuesRecomputeOnlyWhenAnInputReallyChanged) {
  ProviderContainer container;
  QList<qint64> heard;
  // No fireImmediately here, so the first value 2 is not heard and the list holds changes only.
  auto sub = container.listen(doubledProvider, [&](const std::optional<qint64>&, qint64 next) { heard.append(next); });
  EXPECT_EQ(container.read(doubledProvider), 2);
  EXPECT_EQ(counts.x, 1);
  EXPECT_EQ(counts.doubled, 1);

  auto& point = container.notifier(pointProvider);
  // An equal record: nothing is recomputed, nobody hears of it.
  point.setValue(Point{1, 2});
  point.update([](Point p) { return p; });
  EXPECT_EQ(counts.x, 1);
  EXPECT_TRUE(heard.isEmpty());

  // Another field: the selection runs again, but its value is the same, so what derives from
  // it does not.
  point.update([](Point p) {
    p.y = 9;
    return p;
  });
  EXPECT_EQ(counts.x, 2);
  EXPECT_EQ(counts.doubled, 1);
  EXPECT_TRUE(heard.isEmpty());

  // The selected field: the change runs through before the write returns.
  point.update([](Point p) {
    p.x = 5;
    return p;
  });
  // x 5 passes the selection as 5 and is doubled to 10; the list is checked without a read in
  // between, so the write itself delivered it.
  EXPECT_EQ(counts.doubled, 2);
  EXPECT_EQ(heard, QList<qint64>{10});
}

TEST_F(ContainerTest, ADiamondIsRecomputedOncePerChange) {
  ProviderContainer container;
  int calls = 0;
  auto sub = container.listen(joinedProvider, [&](const auto&, qint64) { ++calls; });
  // (2 + 1) + (2 + 2) = 7; with y 10 it is 11 + 12 = 23.
  EXPECT_EQ(container.read(joinedProvider), 7);
  container.notifier(pointProvider).setValue(Point{1, 10});
  EXPECT_EQ(container.read(joinedProvider), 23);
  EXPECT_EQ(counts.left, 2);
  EXPECT_EQ(counts.right, 2);
  // One first build and one rebuild, though both arms changed; a rebuild per arm would give 3 and
  // could show a mix of old and new.
  EXPECT_EQ(counts.joined, 2);
  EXPECT_EQ(calls, 1);
}

TEST_F(ContainerTest, UnwatchedValuesAreRecomputedLazilyOnTheirNextRead) {
  ProviderContainer container;
  auto keep = container.listen(pointProvider, [](const auto&, const Point&) {});
  EXPECT_EQ(container.read(doubledProvider), 2);
  // Two writes before the next read cost one recomputation: the value 6 for x 3 is never computed,
  // only 8 for x 4.
  container.notifier(pointProvider).setValue(Point{3, 2});
  container.notifier(pointProvider).setValue(Point{4, 2});
  EXPECT_EQ(counts.doubled, 1);  // nothing listens to it: no work yet
  EXPECT_EQ(container.read(doubledProvider), 8);
  EXPECT_EQ(counts.doubled, 2);
}

TEST_F(ContainerTest, ListenersHearPreviousAndNextAndMayFireImmediately) {
  ProviderContainer container;
  QList<std::pair<std::optional<qint64>, qint64>> heard;
  auto sub = container.listen(
      xProvider, [&](const std::optional<qint64>& previous, qint64 next) { heard.append({previous, next}); },
      {.fireImmediately = true});
  container.notifier(pointProvider).setValue(Point{7, 2});
  ASSERT_EQ(heard.size(), 2);
  EXPECT_EQ(heard[0].first, std::nullopt);
  EXPECT_EQ(heard[0].second, 1);
  EXPECT_EQ(heard[1].first, 1);
  EXPECT_EQ(heard[1].second, 7);

  sub.close();
  container.notifier(pointProvider).setValue(Point{8, 2});
  EXPECT_EQ(heard.size(), 2);
}

TEST_F(ContainerTest, AThrowingListenerDoesNotStopTheOthers) {
  ProviderContainer container;
  QList<int> called;
  auto first = container.listen(xProvider, [&](const auto&, qint64) { called.append(1); });
  auto second = container.listen(xProvider, [&](const auto&, qint64) {
    called.append(2);
    throw std::runtime_error("listener failure");
  });
  auto third = container.listen(xProvider, [&](const auto&, qint64) { called.append(3); });
  container.notifier(pointProvider).setValue(Point{2, 2});
  EXPECT_EQ(called, (QList<int>{1, 2, 3}));
  // The container still works afterwards.
  container.notifier(pointProvider).setValue(Point{3, 2});
  EXPECT_EQ(called.size(), 6);
}

TEST_F(ContainerTest, AListenerThatWritesStateSeesItsChangePropagated) {
  ProviderContainer container;
  QList<qint64> doubled;
  // The condition on 2 ends the recursion: the inner write makes x 3, which calls this listener
  // again without a further write.
  auto a = container.listen(xProvider, [&](const auto&, qint64 x) {
    if (x == 2) container.notifier(pointProvider).setValue(Point{3, 0});
  });
  auto b = container.listen(doubledProvider, [&](const auto&, qint64 next) { doubled.append(next); });
  container.notifier(pointProvider).setValue(Point{2, 0});
  EXPECT_EQ(container.read(doubledProvider), 6);
  EXPECT_EQ(doubled.last(), 6);
}

// ---------------------------------------------------------------------------------------------
// Disposal

int disposed = 0;
const Provider<qint64> disposableProvider("disposableProvider", [](Ref& ref) {
  ref.onDispose([] { ++disposed; });
  return ref.watch(pointProvider).x;
});
const Provider<qint64> keptProvider(
    "keptProvider",
    [](Ref& ref) {
      ref.onDispose([] { ++disposed; });
      return qint64(1);
    },
    Lifetime::keepAlive);

TEST_F(ContainerTest, UnobservedValuesAreDisposedOnALaterTurnOfTheLoop) {
  disposed = 0;
  ProviderContainer container;
  // A read without a listener builds the value but does not hold it, so it lasts until the flush.
  EXPECT_EQ(container.read(disposableProvider), 1);
  EXPECT_EQ(container.read(keptProvider), 1);
  EXPECT_TRUE(container.exists(disposableProvider));
  clock.flush();
  // Both the read value and what only it watched are gone; the keep-alive one stays.
  EXPECT_FALSE(container.exists(disposableProvider));
  EXPECT_FALSE(container.exists(pointProvider));
  EXPECT_TRUE(container.exists(keptProvider));
  // The keep-alive provider also registers a callback, so 2 here would mean that it was disposed.
  EXPECT_EQ(disposed, 1);

  {
    // The subscription builds the value anew and holds it across the flush; leaving the block
    // closes it, and the second disposal follows at the next flush.
    auto sub = container.listen(disposableProvider, [](const auto&, qint64) {});
    clock.flush();
    EXPECT_TRUE(container.exists(disposableProvider));
  }
  clock.flush();
  EXPECT_FALSE(container.exists(disposableProvider));
  EXPECT_EQ(disposed, 2);
}

TEST_F(ContainerTest, ANotifierStartsAgainFromItsBuildAfterDisposal) {
  ProviderContainer container;
  container.notifier(pointProvider).setValue(Point{9, 9});
  clock.flush();
  EXPECT_FALSE(container.exists(pointProvider));
  // The written record went with the element, so the read builds again and gives 1, 2, not 9, 9.
  EXPECT_EQ(container.read(pointProvider), (Point{1, 2}));
}

TEST_F(ContainerTest, AKeepAliveLinkHoldsAnAutoDisposeValue) {
  struct Held {
    KeepAliveLink link;
  };
  static Held held;
  static const Provider<qint64> linked("linked", [](Ref& ref) {
    held.link = ref.keepAlive();
    return qint64(3);
  });
  ProviderContainer container;
  container.read(linked);
  clock.flush();
  EXPECT_TRUE(container.exists(linked));
  held.link.close();
  clock.flush();
  EXPECT_FALSE(container.exists(linked));
}

TEST_F(ContainerTest, DisposingTheContainerRunsEveryDisposeCallback) {
  disposed = 0;
  {
    ProviderContainer container;
    auto sub = container.listen(disposableProvider, [](const auto&, qint64) {});
    container.read(keptProvider);
  }
  // sub is destroyed just before the container, without a flush between, so both callbacks come
  // from the container's end: one for an auto-dispose value and one for a value kept alive.
  EXPECT_EQ(disposed, 2);
  clock.flush();  // the sweep posted meanwhile finds nothing
}

// ---------------------------------------------------------------------------------------------
// Cycles and failures

extern const Provider<qint64> cycleB;
// cycleB is only declared at this point; the lambda runs on a read, after all three providers are
// constructed. cycleA watches cycleB, cycleB watches cycleC and cycleC watches cycleA, which gives
// the path in the test.
const Provider<qint64> cycleA("cycleA", [](Ref& ref) { return ref.watch(cycleB) + 1; });
const Provider<qint64> cycleC("cycleC", [](Ref& ref) { return ref.watch(cycleA) + 1; });
const Provider<qint64> cycleB("cycleB", [](Ref& ref) { return ref.watch(cycleC) + 1; });

TEST_F(ContainerTest, ACycleIsReportedWithItsPath) {
  ProviderContainer container;
  try {
    container.read(cycleA);
    FAIL() << "no cycle reported";
  } catch (const CircularDependencyError& error) {
    EXPECT_EQ(error.path(), (QList<QString>{"cycleA", "cycleB", "cycleC", "cycleA"}));
    EXPECT_STREQ(error.what(), "Circular dependency between providers: cycleA -> cycleB -> cycleC -> cycleA");
  }
  // Every value on the loop holds the error.
  EXPECT_THROW(container.read(cycleC), CircularDependencyError);
}

const Provider<qint64> failingProvider("failingProvider", [](Ref& ref) -> qint64 {
  const qint64 x = ref.watch(pointProvider).x;
  if (x < 0) throw std::runtime_error("negative");
  return x;
});
const Provider<qint64> afterFailingProvider("afterFailingProvider",
                                            [](Ref& ref) { return ref.watch(failingProvider) + 100; });

TEST_F(ContainerTest, ABuildFailureIsKeptAndPassesToDependentsUntilTheInputRecovers) {
  ProviderContainer container;
  int errors = 0;
  QList<qint64> values;
  auto sub = container.listen(
      afterFailingProvider, [&](const auto&, qint64 v) { values.append(v); }, {},
      [&](std::exception_ptr) { ++errors; });
  // x -1 replaces the value 101 by an error, which goes to the error callback; x 4 then gives 104,
  // the one value heard, since 101 was built on subscribing.
  container.notifier(pointProvider).setValue(Point{-1, 0});
  EXPECT_THROW(container.read(afterFailingProvider), std::runtime_error);
  EXPECT_EQ(errors, 1);
  container.notifier(pointProvider).setValue(Point{4, 0});
  EXPECT_EQ(container.read(afterFailingProvider), 104);
  EXPECT_EQ(values, QList<qint64>{104});
}

TEST_F(ContainerTest, WatchingOutsideABuildIsRefused) {
  static const Provider<qint64> leaky("leaky", [](Ref& ref) {
    static Ref* kept = nullptr;
    if (kept) return kept->watch(xProvider);
    kept = &ref;
    return qint64(0);
  });
  ProviderContainer container;
  // Listening runs the build to its end, so the ref used below belongs to an element that is not
  // building.
  auto sub = container.listen(leaky, [](const auto&, qint64) {});
  container.element(leaky).ref();  // the element exists
  EXPECT_THROW(container.element(leaky).ref().watch(xProvider), StateError);
}

// ---------------------------------------------------------------------------------------------
// Families, overrides, scopes

class Tagged final : public AutoDisposeNotifierMixin<QString> {
 public:
  // The family hands each member's key to the constructor; build derives the first state from it,
  // so key b gives b!.
  explicit Tagged(QString key) : _key(std::move(key)) {}
  QString build(Ref&) override { return _key + QStringLiteral("!"); }

 private:
  QString _key;
};
const NotifierFamily<QString, Tagged> taggedProvider("taggedProvider", notifierMembers<QString, Tagged>());
const ProviderFamily<qint64, qint64> timesProvider("timesProvider", providerMembers<qint64, qint64>([](Ref& ref, const qint64& k) {
                                                     return ref.watch(pointProvider).x * k;
                                                   }));

TEST_F(ContainerTest, FamilyMembersAreKnownByTheirKey) {
  // Equal keys must give one and the same provider object, as the calls below name the member
  // afresh; otherwise the write under a would not be seen by the read.
  EXPECT_EQ(&taggedProvider(QStringLiteral("a")), &taggedProvider(QStringLiteral("a")));
  EXPECT_NE(&taggedProvider(QStringLiteral("a")), &taggedProvider(QStringLiteral("b")));
  EXPECT_EQ(taggedProvider(QStringLiteral("a")).name(), QStringLiteral("taggedProvider(a)"));

  ProviderContainer container;
  container.notifier(taggedProvider(QStringLiteral("a"))).setValue(QStringLiteral("changed"));
  EXPECT_EQ(container.read(taggedProvider(QStringLiteral("a"))), QStringLiteral("changed"));
  EXPECT_EQ(container.read(taggedProvider(QStringLiteral("b"))), QStringLiteral("b!"));
  EXPECT_EQ(container.read(timesProvider(3)), 3);
  container.notifier(pointProvider).setValue(Point{2, 0});
  EXPECT_EQ(container.read(timesProvider(3)), 6);
}

TEST_F(ContainerTest, OverridesReplaceABuildOrTheWholeNotifier) {
  class FakePoint final : public PointNotifier {
   public:
    Point build(Ref&) override { return Point{100, 100}; }
    // Drops the write, so the value stays at 100 after the test sets a default Point.
    void setValue(Point) override { ++refused; }
    int refused = 0;
  };
  {
    // Only the first value is replaced: 5 doubles to 10, then a normal write of 6 gives 12.
    ProviderContainer container({pointProvider.overrideWithValue(Point{5, 6})});
    EXPECT_EQ(container.read(doubledProvider), 10);
    container.notifier(pointProvider).setValue(Point{6, 6});  // still the notifier's own members
    EXPECT_EQ(container.read(doubledProvider), 12);
  }
  {
    ProviderContainer container(
        {pointProvider.overrideWith([]() -> std::shared_ptr<PointNotifier> { return std::make_shared<FakePoint>(); })});
    EXPECT_EQ(container.read(xProvider), 100);
    container.notifier(pointProvider).setValue(Point{});
    EXPECT_EQ(container.read(xProvider), 100);
  }
  {
    ProviderContainer container({xProvider.overrideWithValue(42)});
    EXPECT_EQ(container.read(doubledProvider), 84);
  }
}

// The return type is spelled out because the body has no return statement and would otherwise be
// deduced as void.
const Provider<QString> scopedProvider("scopedProvider",
                                       [](Ref&) -> QString { throwMustBeOverridden(QStringLiteral("scopedProvider")); });

TEST_F(ContainerTest, AChildScopeHoldsItsOverridesAndSharesTheRest) {
  ProviderContainer root;
  try {
    root.read(scopedProvider);
    FAIL();
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "scopedProvider must be overridden before it is read");
  }
  // The child points to root, so it must go first; declaration order ensures that even without the
  // reset below.
  auto child = std::make_unique<ProviderContainer>(QList<StateOverride>{scopedProvider.overrideWithValue("sheet")},
                                                   &root);
  EXPECT_EQ(child->read(scopedProvider), QStringLiteral("sheet"));
  // Not overridden: the child reaches the root's value.
  child->notifier(pointProvider).setValue(Point{8, 0});
  auto keep = root.listen(pointProvider, [](const auto&, const Point&) {});
  EXPECT_EQ(root.read(pointProvider).x, 8);
  child.reset();
  // The source lives in root although the child wrote it first, so it outlasts the child.
  EXPECT_EQ(root.read(pointProvider).x, 8);
}

// ---------------------------------------------------------------------------------------------
// Asynchronous values

int fetches = 0;
// The argument is taken by value, so the coroutine frame owns it across the wait of 100 ms on the
// clock.
QCoro::Task<qint64> fetchLater(qint64 value) {
  co_await delay(milliseconds(100));
  if (value < 0) throw std::runtime_error("fetch failed");
  co_return value;
}
const FutureProvider<qint64> remoteProvider("remoteProvider", [](Ref& ref) {
  ++fetches;
  // The watch runs while the argument is evaluated, before the first suspension, so the dependency
  // is registered within the build.
  return fetchLater(ref.watch(pointProvider).x);
});

TEST_F(ContainerTest, AnAsyncValueLoadsSettlesAndFetchesAgainWhenInvalidated) {
  fetches = 0;
  ProviderContainer container;
  QList<AsyncValue<qint64>> heard;
  auto sub = container.listen(remoteProvider, [&](const auto&, const AsyncValue<qint64>& v) { heard.append(v); },
                              {.fireImmediately = true});
  ASSERT_EQ(heard.size(), 1);
  EXPECT_TRUE(heard[0].isLoading());
  clock.advance(milliseconds(100));
  ASSERT_EQ(heard.size(), 2);
  EXPECT_EQ(heard[1].value(), 1);

  container.invalidate(remoteProvider);
  // The listener makes the invalidated value build at once; the earlier result 1 stays available
  // while the new fetch is loading.
  EXPECT_EQ(fetches, 2);
  EXPECT_TRUE(container.read(remoteProvider).isLoading());
  EXPECT_EQ(container.read(remoteProvider).valueOrPrevious(), 1);

  // A newer build wins over the older one still running.
  container.notifier(pointProvider).setValue(Point{-1, 0});
  // Both pending fetches come due here. The older would give 1, but the newer one, started with
  // -1, decides and fails.
  clock.advance(milliseconds(100));
  EXPECT_TRUE(container.read(remoteProvider).hasError());
  EXPECT_EQ(fetches, 3);
  EXPECT_THROW(container.read(remoteProvider).value(), std::runtime_error);
}

TEST_F(ContainerTest, ABuildListensAndInvalidatesItself) {
  static int builds = 0;
  static const Provider<qint64> selfRefreshing("selfRefreshing", [](Ref& ref) {
    ++builds;
    // The callback runs after the build has returned, so ref must outlive the build. It is not
    // called with the current value, so the rebuild at x 11 does not invalidate itself again.
    ref.listen(xProvider, [&ref](const auto&, qint64 x) {
      if (x > 10) ref.invalidateSelf();
    });
    return qint64(builds);
  });
  builds = 0;
  ProviderContainer container;
  auto sub = container.listen(selfRefreshing, [](const auto&, qint64) {});
  container.notifier(pointProvider).setValue(Point{5, 0});
  EXPECT_EQ(builds, 1);
  container.notifier(pointProvider).setValue(Point{11, 0});
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(container.read(selfRefreshing), 2);
}

}  // namespace
}  // namespace ov
