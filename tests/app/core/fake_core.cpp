#include "fake_core.h"

#include <QFile>

#include "app/common/json.h"
#include "app/models/common/tracker_info.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace ov::testing {

namespace {

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool sendFrame(int fd, const std::string& frame) {
  const uint32_t n = uint32_t(frame.size());
  return writeAll(fd, std::string(reinterpret_cast<const char*>(&n), 4) + frame);
}

bool readExact(int fd, char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, out + done, size - done, 0);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

Json connection(int i) {
  TrackerInfo t;
  t.id = QStringLiteral("conn-%1").arg(i);
  t.upload = i * 10;
  t.download = i * 20;
  t.start = DateTime::fromMillisecondsSinceEpoch(1714557600000LL + i, true);
  t.chains = {QStringLiteral("DIRECT")};
  t.rule = QStringLiteral("MATCH");
  t.metadata.host = QStringLiteral("host-%1.example.com").arg(i);
  return toJson(t);
}

int runFakeCore(const char* socketPath, const std::string& spillFolder) {
  int fd = -1;
  for (int attempt = 0; attempt < 200 && fd < 0; ++attempt) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath, sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      fd = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (fd < 0) return 2;
  std::string held;  // a reply kept back until the next request comes
  for (;;) {
    uint32_t length = 0;
    if (!readExact(fd, reinterpret_cast<char*>(&length), 4)) return 0;
    std::string bytes(length, '\0');
    if (!readExact(fd, bytes.data(), length)) return 0;
    if (!held.empty()) sendFrame(fd, std::exchange(held, std::string()));
    const Json request = Json::parse(bytes);
    const Json id = request["id"];
    const Json& arguments = request["arguments"];
    const std::string action = arguments.is_object() ? arguments.value("do", std::string()) : std::string();
    Json reply = {{"id", id}, {"result", {{"method", request["method"]}, {"arguments", arguments}}}};
    if (action == "never") continue;
    if (action == "delayMs") std::this_thread::sleep_for(std::chrono::milliseconds(arguments.value("ms", 0)));
    if (action == "error")
      reply = {{"id", id}, {"result", nullptr}, {"error", {{"code", "config_rejected"}, {"message", "bad profile"}, {"details", 3}}}};
    if (action == "connections") {
      Json list = Json::array();
      for (int i = 0; i < arguments.value("count", 0); ++i) list.push_back(connection(i));
      reply = {{"id", id}, {"result", {{"connections", list}}}, {"error", nullptr}, {"file", nullptr}};
    }
    if (action == "spill" || action == "spillOutside" || action == "spillBroken") {
      std::string folder = spillFolder;
      if (action == "spillOutside") folder += "/sub";
      const std::string path = folder + "/reply-" + id.get<std::string>() + ".json";
      QFile file(QString::fromStdString(path));
      file.open(QIODevice::WriteOnly);
      const std::string body =
          action == "spillBroken" ? std::string("{not json") : Json{{"result", {{"spilled", true}}}}.dump();
      file.write(body.data(), qint64(body.size()));
      file.close();
      reply = {{"id", id}, {"result", nullptr}, {"file", path}};
    }
    if (action == "holdSpill") {
      // Answered late, with the reply in a spill file and a text result that names another one.
      const std::string stem = spillFolder + "/late-" + id.get<std::string>();
      for (const std::string& path : {stem + ".json", stem + ".txt"}) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write("{}");
      }
      held = Json{{"id", id}, {"result", stem + ".txt"}, {"file", stem + ".json"}}.dump();
      continue;
    }
    if (action == "events") {
      const Json events = Json::array({{{"type", "loaded"}, {"data", "profile-1"}},
                                       {{"type", "Loaded"}, {"data", "wrong case"}},
                                       7,
                                       {{"type", "crash"}, {"data", "gone"}}});
      sendFrame(fd, Json{{"method", "message"}, {"arguments", events}}.dump());
      sendFrame(fd, Json{{"method", "message"}, {"arguments", {{"type", "dialerLoop"}, {"data", "x"}}}}.dump());
    }
    if (action == "junk") {
      for (const char* frame : {"not json", "[1, 2]", R"({"result": 1})", R"({"id": "999", "result": 1})",
                                R"({"method": "core.gc"})", R"({"method": "core.reboot"})", "\xff\xfe"})
        sendFrame(fd, frame);
    }
    if (action == "disconnect") {
      ::close(fd);
      return 0;
    }
    if (action == "truncate") {
      const uint32_t n = 100;
      writeAll(fd, std::string(reinterpret_cast<const char*>(&n), 4) + "{\"id\": \"");
      ::close(fd);
      return 0;
    }
    sendFrame(fd, reply.dump());
    if (action == "replyTwice") sendFrame(fd, reply.dump());
  }
}

// Runs before main in the child and never returns there.
const int kFakeCoreEntry = [] {
  if (const char* socket = std::getenv("OV_FAKE_CORE_SOCKET")) {
    const char* spill = std::getenv("OV_FAKE_CORE_SPILL");
    std::_Exit(runFakeCore(socket, spill ? spill : ""));
  }
  return 0;
}();

}  // namespace

pid_t spawnFakeCore(const QString& socketPath, const QString& spillFolder) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("OV_FAKE_CORE_SOCKET=" + socketPath.toStdString());
  env.push_back("OV_FAKE_CORE_SPILL=" + spillFolder.toStdString());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

void endFakeCore(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

std::string fakeConnectionListText(int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(connection(i));
  return Json{{"connections", list}}.dump();
}

}  // namespace ov::testing
