#pragma once

// What the end-to-end cases share: waiting on a loaded machine, a subscription served on
// loopback, and the settings of a first start.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/harness.h"
#include "platform/native_gui/x_server.h"

namespace ove2e {

// Turns until `done` holds or the limit passes; generous: the suite runs beside a loaded CI.
bool eventually(const std::function<bool()>& done, int seconds = 120);

// Serves `body` as a subscription: 200 with the subscription counters header.
class SubscriptionServer {
public:
  explicit SubscriptionServer(std::string body);
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_server.port()) + "/sub.yaml"; }

private:
  std::shared_ptr<std::string> _body;
  ovcoretest::LoopbackServer _server;
};

// The settings a first start would make, with the mixed port on a free one (other suites run
// beside this one).
void writeSettings(const std::string& dataFolder, uint16_t mixedPort);

class Program;

// Waits until the program's core is connected.
bool coreConnects(Program& program);
// Applies the current profile (forced), turns the listeners on and waits until the mixed port
// accepts connections.
bool applyAndListen(Program& program, uint16_t mixedPort);

// A case that needs the suite's X server: skipped without one.
class EndToEndCase : public ::testing::Test {
protected:
  void SetUp() override {
    if (!ovplat::testing::XServer::current || ovplat::testing::XServer::current->display().empty())
      GTEST_SKIP() << "no X server for this suite: "
                   << (ovplat::testing::XServer::current ? ovplat::testing::XServer::current->why() : "");
  }
  ovcoretest::TempDir home;
};

}  // namespace ove2e
