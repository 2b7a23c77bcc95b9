#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

#include "harness.h"

namespace ovcoretest {

// A running core with a destination and the mixed port on a free loopback port.
class CoreTest : public ::testing::Test {
public:
  void SetUp() override { port = freePort(); }

  // Loads the configuration through the profile-with-overlay path and opens the mixed port.
  void setup(const std::string& profile, const std::string& overlay = "", const Json& options = Json::object()) {
    const std::string path = dir.write("profile.yaml", profile);
    const std::string fullOverlay = "mixed-port: " + std::to_string(port) + "\n" + overlay;
    pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
    pipe.result("config.setup", {{"base", {{"path", path}, {"overlay", fullOverlay}}},
                                 {"selected-map", Json::object()},
                                 {"options", options}});
    pipe.result("listener.start");
  }

  // Why a setup of `profile` alone is refused: the error's message; empty when it is taken.
  std::string setupRefusal(const std::string& profile) {
    pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
    const std::string path = dir.write("refused.yaml", profile);
    const Json reply = pipe.call("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}, {"selected-map", Json::object()}});
    return reply.contains("error") ? reply["error"]["message"].get<std::string>() : std::string();
  }

  std::string sinkUrl(const std::string& host, const std::string& path = "/x") const {
    return "http://" + host + ":" + std::to_string(sink.port()) + path;
  }

  Json connectionTo(const std::string& host) {
    const Json list = pipe.result("connection.list");
    for (const auto& c : list["connections"])
      if (c["metadata"]["host"] == host || c["metadata"]["destinationIP"] == host) return c;
    return nullptr;
  }

  // How often each of `cases` (with .name and .reason) was named in the warnings of the last
  // reading as a proxy that carries nothing, with its reason; the log must be streaming.
  template <typename Cases>
  std::map<std::string, int> namedAsCarryingNothing(const Cases& cases) {
    pipe.result("connection.count");  // the log lines of the reading have arrived before this answer
    std::map<std::string, int> named;
    for (const Json& line : pipe.takeEvents("log"))
      for (const auto& c : cases)
        if (line["Payload"].get<std::string>().find("Proxy " + std::string(c.name) + " carries nothing: " + c.reason) != std::string::npos)
          ++named[c.name];
    return named;
  }

  // The first log line holding `text` among the next 40 that come within the pipe's read
  // time-outs; empty when none does. The log must be streaming.
  std::string logLineWith(const std::string& text) {
    for (int i = 0; i < 40; ++i) {
      try {
        const std::string line = pipe.event("log")["Payload"].get<std::string>();
        if (line.find(text) != std::string::npos) return line;
      } catch (const std::runtime_error&) {
        return {};
      }
    }
    return {};
  }

  // So that a list never shows a connection of an earlier step.
  void waitUntilNoConnections() {
    for (int i = 0; i < 200 && pipe.result("connection.count") != 0; ++i) usleep(10000);
    ASSERT_EQ(pipe.result("connection.count"), 0);
  }

  TempDir dir;
  HttpSink sink;
  PipeHarness pipe;
  uint16_t port = 0;
};

}  // namespace ovcoretest
