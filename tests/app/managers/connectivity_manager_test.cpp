#include "app/manager/connectivity_manager.h"

#include <deque>

#include "app/common/future.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/location_permissions.h"
#include "tests/app/managers/manager_fixture.h"

namespace ov::testing {
namespace {

class ConnectivityManagerTest : public ManagerFixture {
 protected:
  ConnectivityManagerTest() {
    ports->networkChanges = [this](std::function<void(const NetworkState&)> onItem,
                                   std::function<void(std::exception_ptr)>) -> std::function<void()> {
      network = std::move(onItem);
      return [this] { network = {}; };
    };
    ports->readSsid = [this]() -> QCoro::Task<std::optional<QString>> {
      ++reads;
      Completer<std::optional<QString>> answer;
      pending.push_back(answer);
      auto future = answer.future();
      co_return co_await future;
    };
  }
  ~ConnectivityManagerTest() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }

  void mount() {
    tester.pumpWidget(tk::make<ConnectivityManager>([this](const NetworkState& s) { states.append(s); },
                                                    tk::make<tk::SizedBox>(0.0, 0.0)));
  }
  void exclude(QList<QString> names) { container().notifier(excludeSSIDsProvider).setValue(std::move(names)); }
  std::optional<QString> ssid() { return container().read(currentSSIDProvider); }
  void answer(size_t index, std::optional<QString> name) {
    pending[index].complete(std::move(name));
    clock.flush();
  }

  std::function<void(const NetworkState&)> network;
  std::deque<Completer<std::optional<QString>>> pending;
  QList<NetworkState> states;
  int reads = 0;
};

TEST_F(ConnectivityManagerTest, WithoutExcludedNetworksNoNameIsRead) {
  mount();
  network(NetworkState{true, false});
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(ssid(), std::nullopt);
  ASSERT_EQ(states.size(), 1);
  EXPECT_TRUE(states[0].wifi);
}

TEST_F(ConnectivityManagerTest, TheFirstExcludedNetworkReadsTheNameAndTheLastOneRemovedClearsIt) {
  mount();
  network(NetworkState{true, false});
  exclude({QStringLiteral("office")});
  ASSERT_EQ(reads, 1);
  answer(0, QStringLiteral("home"));
  EXPECT_EQ(ssid(), QStringLiteral("home"));
  exclude({});
  EXPECT_EQ(ssid(), std::nullopt);
  EXPECT_EQ(reads, 1);
}

TEST_F(ConnectivityManagerTest, OnlyTheNewestReadIsPublishedWhateverOrderTheyFinish) {
  exclude({QStringLiteral("office")});
  mount();
  network(NetworkState{true, false});
  network(NetworkState{true, true});
  ASSERT_EQ(reads, 2);
  answer(1, QStringLiteral("second"));
  answer(0, QStringLiteral("first"));
  EXPECT_EQ(ssid(), QStringLiteral("second"));
}

TEST_F(ConnectivityManagerTest, LeavingWifiPublishesNothingWithoutReading) {
  exclude({QStringLiteral("office")});
  mount();
  network(NetworkState{true, false});
  answer(0, QStringLiteral("home"));
  network(NetworkState{false, false});
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(ssid(), std::nullopt);
}

TEST_F(ConnectivityManagerTest, AFailedReadIsLoggedAndLeavesNoName) {
  exclude({QStringLiteral("office")});
  ports->readSsid = []() -> QCoro::Task<std::optional<QString>> {
    throw std::runtime_error("no permission");
    co_return std::nullopt;
  };
  mount();
  network(NetworkState{true, false});
  clock.flush();
  EXPECT_EQ(ssid(), std::nullopt);
}

TEST_F(ConnectivityManagerTest, GrantingThePermissionReadsAgainWithoutANetworkChange) {
  exclude({QStringLiteral("office")});
  mount();
  network(NetworkState{true, false});
  answer(0, std::nullopt);
  container().notifier(locationPermissionsProvider).setValue(WifiSsidPermission::granted);
  ASSERT_EQ(reads, 2);
  answer(1, QStringLiteral("cafe"));
  EXPECT_EQ(ssid(), QStringLiteral("cafe"));
}

TEST_F(ConnectivityManagerTest, TheNetworkSubscriptionEndsWithTheLayer) {
  mount();
  ASSERT_TRUE(network);
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  EXPECT_FALSE(network);
}

}  // namespace
}  // namespace ov::testing
