#include "toolkit/foundation/listenable.h"

#include <gtest/gtest.h>

#include <memory>

namespace tk {
namespace {

// An owner that listens to a longer-lived notifier and goes without saying goodbye.
struct Owner {
  explicit Owner(ChangeNotifier& n, int& calls) : calls(calls) { handle = n.listen([this] { ++this->calls; }); }
  int& calls;
  ListenerHandle handle;
};

TEST(ListenerHandle, TheListenerGoesWithItsOwner) {
  ChangeNotifier notifier;
  int calls = 0;
  auto owner = std::make_unique<Owner>(notifier, calls);
  notifier.notifyListeners();
  EXPECT_EQ(calls, 1);
  owner.reset();
  EXPECT_EQ(notifier.listenerCount(), 0);
  notifier.notifyListeners();  // a listener left behind would run on the freed owner
  EXPECT_EQ(calls, 1);
}

TEST(ListenerHandle, ReassignedResetOrMovedItHoldsOneListener) {
  ChangeNotifier notifier;
  int calls = 0;
  ListenerHandle handle = notifier.listen([&] { ++calls; });
  // Registering again in the same place (an object attached twice) replaces the listener.
  handle = notifier.listen([&] { ++calls; });
  EXPECT_EQ(notifier.listenerCount(), 1);
  ListenerHandle moved = std::move(handle);
  handle.reset();
  EXPECT_EQ(notifier.listenerCount(), 1);
  notifier.notifyListeners();
  EXPECT_EQ(calls, 1);
  moved.reset();
  EXPECT_EQ(notifier.listenerCount(), 0);
}

TEST(ListenerHandle, OutlivingItsNotifierLeavesNothingToRemove) {
  auto notifier = std::make_unique<ValueNotifier<int>>(0);
  ListenerHandle handle = notifier->listen([] {});
  notifier.reset();
  handle.reset();  // must not reach the destroyed notifier
  EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace tk
