#include "sshd_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ovcoretest {

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string firstLine(std::string text) { return text.substr(0, text.find('\n')); }

}  // namespace

ClientKey makeClientKey(const TempDir& dir, const std::string& name, const std::vector<std::string>& keygenArgs) {
  ClientKey key{dir.path + "/" + name, {}};
  std::vector<std::string> argv = {"ssh-keygen", "-q", "-f", key.path, "-C", name};
  argv.insert(argv.end(), keygenArgs.begin(), keygenArgs.end());
  if (runProgram(argv) != 0) throw std::runtime_error("ssh-keygen failed for " + name);
  key.publicLine = firstLine(fileText(key.path + ".pub"));
  return key;
}

Sshd::Sshd(const TempDir& dir, const std::string& password, const std::vector<ClientKey>& keys, const std::vector<uint16_t>& openPorts)
    : _dir(dir), _port(freePort()) {
  const std::string hostKeyPath = dir.path + "/host_key";
  if (runProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "host", "-f", hostKeyPath}) != 0)
    throw std::runtime_error("ssh-keygen failed for the host key");
  const std::string line = firstLine(fileText(hostKeyPath + ".pub"));
  _hostKey = line.substr(0, line.rfind(' '));
  // "256 SHA256:… host (ED25519)"
  const std::string listed = programOutput({"ssh-keygen", "-l", "-f", hostKeyPath + ".pub"});
  _fingerprint = listed.substr(listed.find(' ') + 1);
  _fingerprint = _fingerprint.substr(0, _fingerprint.find(' '));
  std::string authorized;
  for (const auto& key : keys) authorized += key.publicLine + "\n";
  dir.write("authorized_keys", authorized);
  // Password logins without PAM read the account's hash from /etc/shadow.
  const std::string hash = firstLine(programOutput({"openssl", "passwd", "-6", "-salt", "coretests", password}));
  dir.write("shadow", "root:" + hash + ":19000:0:99999:7:::\n");
  std::string permit;
  for (const uint16_t p : openPorts) permit += " 127.0.0.1:" + std::to_string(p);
  dir.write("sshd_config", "Port " + std::to_string(_port) +
                               "\nListenAddress 127.0.0.1\nHostKey " + hostKeyPath + "\nPidFile " + dir.path +
                               "/sshd.pid\nAuthorizedKeysFile " + dir.path +
                               "/authorized_keys\nStrictModes no\nUsePAM no\nPermitRootLogin yes\n"
                               "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nAllowTcpForwarding yes\n"
                               "PermitOpen" + permit + "\nMaxStartups 100\nLogLevel VERBOSE\n");
  start();
}

Sshd::~Sshd() { stop(); }

void Sshd::start() {
  // A /run of its own holds the privilege separation folder sshd needs.
  const std::string script = "mount -t tmpfs tmpfs /run && mkdir /run/sshd && mount --bind " + _dir.path +
                             "/shadow /etc/shadow && exec /usr/sbin/sshd -D -E " + _dir.path + "/sshd.log -f " + _dir.path +
                             "/sshd_config";
  _pid = fork();
  if (_pid == 0) {
    execlp("unshare", "unshare", "--mount", "--pid", "--fork", "--kill-child", "sh", "-c", script.c_str(), nullptr);
    _exit(127);
  }
  if (_pid < 0) throw std::runtime_error("fork failed");
  if (awaitListener(_port, true, std::chrono::seconds(20))) return;
  stop();
  throw std::runtime_error("sshd did not listen: " + fileText(_dir.path + "/sshd.log"));
}

void Sshd::stop() {
  if (_pid <= 0) return;
  // unshare waits out other signals; its end kills the namespace's first process, and the
  // kernel every other one in it.
  kill(_pid, SIGKILL);
  waitpid(_pid, nullptr, 0);
  _pid = -1;
  // The listener goes with the namespace, shortly after.
  awaitListener(_port, false, std::chrono::seconds(20));
}

void Sshd::restart() {
  stop();
  start();
}

int Sshd::passwordLogins() const {
  const std::string log = fileText(_dir.path + "/sshd.log");
  int n = 0;
  for (size_t at = log.find("Accepted password "); at != std::string::npos; at = log.find("Accepted password ", at + 1)) ++n;
  return n;
}

}  // namespace ovcoretest
