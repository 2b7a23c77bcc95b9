#include "tuic_server_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace ovtuictest {

TuicServer::TuicServer(const ovcoretest::TempDir& dir, std::vector<std::string> extra) {
  static int serial = 0;
  _log = dir.path + "/test-server-" + std::to_string(++serial) + ".log";
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv = {OV_TUIC_SERVER_PATH, "-users", std::string(kUuid) + ":" + kPassword};
  argv.insert(argv.end(), extra.begin(), extra.end());
  _pid = fork();
  if (_pid == 0) {
    // Ends with the test program, even one that dies before ending it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], 1);
    const int err = open(_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(out[0]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  // Its first line: "port N".
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (line.rfind("port ", 0) != 0) {
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
    throw std::runtime_error("the TUIC server did not start: " + line);
  }
  _port = uint16_t(std::stoi(line.substr(5)));
}

TuicServer::~TuicServer() {
  kill(_pid, SIGTERM);
  waitpid(_pid, nullptr, 0);
}

std::vector<std::string> TuicServer::events() const {
  std::vector<std::string> lines;
  std::ifstream in(_log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int TuicServer::count(const std::string& text) const {
  int n = 0;
  for (const auto& line : events()) n += line.find(text) != std::string::npos;
  return n;
}

bool TuicServer::await(const std::string& text, int times, std::chrono::seconds bound) const {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (count(text) < times) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace ovtuictest
