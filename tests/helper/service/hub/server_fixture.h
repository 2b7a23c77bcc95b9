#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "fake_core_operations.h"
#include "helper/service/hub/helper_server.h"
#include "platform/os/account_sid.h"
#include "platform/os/helper_registration.h"

namespace ovhelper {

// A helper server on loopback, run on its own thread for one test, owned by this process's
// account.
class ServerFixture : public ::testing::Test {
protected:
  // `peers` must outlive the server: a test that passes its own stops the server before it ends.
  void startServer(ovplat::PeerAccountLookup& peers, std::size_t servingThreads = 2) {
    runtime = std::make_unique<HelperRuntime>(servingThreads, 4);
    auto [sender, receiver] = ShutdownSignal::create();
    _sender = sender;
    _receiver = receiver;
    std::promise<std::uint16_t> serving;
    auto servingPort = serving.get_future();
    _server = std::thread([this, &peers, serving = std::move(serving)]() mutable {
      result = runHelperServer(*runtime, ownerSid, host, *_receiver,
                               HelperServerParts{registry, peers, core, log,
                                                 [&serving](std::uint16_t p) { serving.set_value(p); }});
      if (!result.ok()) {
        try {
          serving.set_value(0);
        } catch (...) {
        }
      }
    });
    ASSERT_EQ(servingPort.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    port = servingPort.get();
  }

  void stopServer() {
    if (!_server.joinable()) return;
    _sender.send();
    _server.join();
    runtime.reset();
  }

  void TearDown() override { stopServer(); }

  const std::string ownerSid = ovplat::sidOfUid(::geteuid());
  ovplat::FakeServiceHost host;
  ovplat::FakeRegistry registry;
  FakeCoreOperations core;
  HelperLog log;
  ovplat::ProcPeerAccountLookup peers;
  std::unique_ptr<HelperRuntime> runtime;
  ovplat::Status result;
  std::uint16_t port = 0;

private:
  ShutdownSignal::Sender _sender;
  std::optional<ShutdownSignal::Receiver> _receiver;
  std::thread _server;
};

inline const std::string kSession = "0123456789abcdef0123456789abcdef";

}  // namespace ovhelper
