#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/native_gui/x_server.h"

namespace ove2e {

namespace {

const std::string kProgramDir = OV_RUNNER_DIR;

}  // namespace

bool processAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Program::Program(std::string home, std::string programFolder, std::vector<std::string> environment)
    : _home(std::move(home)),
      _programFolder(programFolder.empty() ? kProgramDir : std::move(programFolder)),
      _environment(std::move(environment)) {
  _data = _home + "/app/data";
  _socket = _home + "/control.sock";
  _logFile = _home + "/program.log";
  std::filesystem::create_directories(_home + "/run");
  ::chmod((_home + "/run").c_str(), 0700);
}

Program::~Program() {
  if (_fd >= 0) ::close(_fd);
  if (_pid > 0 && waitForExit(0) == -1) {
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
  }
}

void Program::start() {
  std::filesystem::remove(_socket);
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  _buffer.clear();
  const std::string display = ovplat::testing::XServer::current ? ovplat::testing::XServer::current->display() : "";
  std::vector<std::string> env = {
      "HOME=" + _home,
      "XDG_RUNTIME_DIR=" + _home + "/run",
      "XDG_CONFIG_HOME=" + _home + "/config",
      "XDG_DATA_HOME=" + _home + "/share",
      "XDG_CACHE_HOME=" + _home + "/cache",
      "OV_APP_ROOT=" + _home + "/app",
      "OV_TEST_CONTROL_SOCKET=" + _socket,
      "ASAN_OPTIONS=detect_leaks=0",
      // A fresh data folder would otherwise wait on the consent page before the core starts.
      "HARBEX_ACCEPT_DISCLAIMER=1",
      // The start-up's update check asks loopback's discard port, never the release host.
      "OV_UPDATE_SERVICE_ORIGIN=http://127.0.0.1:9",
      // The desktop's settings in a file of this home (where gsettings exists), never the user's.
      "GSETTINGS_BACKEND=keyfile",
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
  };
  env.insert(env.end(), _environment.begin(), _environment.end());
  if (!display.empty()) {
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
  } else {
    env.push_back("QT_QPA_PLATFORM=offscreen");
  }
  _pid = ::fork();
  if (_pid == 0) {
    const int log = ::open(_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(log, 2);
    ::dup2(log, 1);
    ::chdir(_home.c_str());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = _programFolder + "/OstrelVeltra";
    char* argv[] = {program.data(), nullptr};
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (_pid < 0) throw std::runtime_error("fork failed");
  connectControl(180);
}

void Program::connectControl(int seconds) {
  const double deadline = monotonicSeconds() + seconds;
  while (monotonicSeconds() < deadline) {
    if (!processAlive(_pid)) throw std::runtime_error("the program ended during start-up:\n" + log());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, _socket.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      _fd = fd;
      return;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the control socket did not open:\n" + log());
}

std::string Program::readLine(int seconds) {
  const double deadline = monotonicSeconds() + seconds;
  for (;;) {
    const auto newline = _buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = _buffer.substr(0, newline);
      _buffer.erase(0, newline + 1);
      return line;
    }
    const double left = deadline - monotonicSeconds();
    if (left <= 0) throw std::runtime_error("no answer in time:\n" + log());
    pollfd p{_fd, POLLIN, 0};
    if (::poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
    char chunk[65536];
    const ssize_t n = ::read(_fd, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("the control socket closed:\n" + log());
    _buffer.append(chunk, size_t(n));
  }
}

std::pair<bool, std::string> Program::attempt(Json command, int seconds) {
  command["id"] = ++_nextId;
  const std::string line = command.dump() + "\n";
  if (::send(_fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
    throw std::runtime_error("cannot send a command");
  for (;;) {
    Json reply = Json::parse(readLine(seconds));
    if (reply.value("id", -1) != _nextId) continue;
    if (reply.value("ok", false)) {
      _lastResult = reply["result"];
      return {true, ""};
    }
    return {false, reply.value("error", std::string("?"))};
  }
}

Json Program::call(Json command, int seconds) {
  const std::string name = command.value("command", "");
  auto [ok, error] = attempt(std::move(command), seconds);
  if (!ok) throw std::runtime_error(name + " failed: " + error + "\n" + log());
  return _lastResult;
}

int Program::waitForExit(int seconds) {
  if (_pid <= 0) return -1;
  const double deadline = monotonicSeconds() + seconds;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(_pid, &status, WNOHANG);
    if (done == _pid) {
      _pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (monotonicSeconds() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Program::log() const {
  std::ifstream in(_logFile);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ove2e
