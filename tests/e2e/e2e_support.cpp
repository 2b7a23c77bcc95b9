/*
 * Prepares a home folder, serves a subscription and waits on a running program for the end-to-end
 * cases. The waits poll through `eventually`, so a failure shows as false after its limit rather
 * than as a hang between polls.
 */
#include "e2e_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "program.h"

namespace ove2e {

using namespace ovcoretest;

bool eventually(const std::function<bool()>& done, int seconds) {
  const double deadline = monotonicSeconds() + seconds;
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of 0.
  while (!done()) {
    if (monotonicSeconds() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The handler shares ownership of the body instead of capturing `this`. `_body` is declared before
// `_server`, so it is set when the capture copies it.
SubscriptionServer::SubscriptionServer(std::string body)
    : _body(std::make_shared<std::string>(std::move(body))), _server([body = _body](int fd) {
        readHead(fd);
        sendAll(fd,
                "HTTP/1.1 200 OK\r\nContent-Type: text/yaml\r\nsubscription-userinfo: upload=11; download=22; "
                "total=1000; expire=4102444800\r\nContent-Length: " +
                    std::to_string(body->size()) + "\r\nConnection: close\r\n\r\n" + *body);
      }) {}

void writeSettings(const std::string& dataFolder, uint16_t mixedPort) {
  std::filesystem::create_directories(dataFolder);
  const Json config = {{"patchClashConfig", {{"mixed-port", mixedPort}}}};
  // The config is stored as a string of JSON inside the outer JSON, hence the two dumps.
  const Json prefs = {{"ovprefs.config", config.dump()}, {"ovprefs.version", 1}, {"ovprefs.upgradeVersion", 5}};
  std::ofstream(dataFolder + "/shared_preferences.json") << prefs.dump();
}

bool coreConnects(Program& program) {
  return eventually([&] { return program.call({{"command", "status"}})["coreStatus"] == "connected"; });
}

bool applyAndListen(Program& program, uint16_t mixedPort) {
  program.call({{"command", "apply"}, {"force", true}});
  program.call({{"command", "listen"}, {"on", true}});
  return eventually([&] {
    const int fd = connectTo("127.0.0.1", mixedPort);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  });
}

}  // namespace ove2e
