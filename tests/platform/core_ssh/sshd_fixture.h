#pragma once

// Debian's OpenSSH server on loopback for the ssh upstream's tests: its own configuration, host
// key, authorized keys and root password in a temporary folder, in mount and PID namespaces of
// its own (the password file is bound over /etc/shadow there only; ending the namespace's first
// process ends every session process with it).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

namespace ovcoretest {

// A client key made with ssh-keygen.
struct ClientKey {
  std::string path;       // the private key's file
  std::string publicLine;  // "<algo> <base64> <comment>"
};
ClientKey makeClientKey(const TempDir& dir, const std::string& name, const std::vector<std::string>& keygenArgs);

class Sshd {
public:
  // Lets root in with `password` or any of `keys`, forwarding only to 127.0.0.1 at `openPorts`.
  Sshd(const TempDir& dir, const std::string& password, const std::vector<ClientKey>& keys, const std::vector<uint16_t>& openPorts);
  ~Sshd();
  // Ends it, and starts it again on the same port with the same keys.
  void restart();
  uint16_t port() const { return _port; }
  // "ssh-ed25519 <base64>" of its host key, and its "SHA256:…" fingerprint.
  const std::string& hostKey() const { return _hostKey; }
  const std::string& fingerprint() const { return _fingerprint; }
  // How many password logins its log shows so far.
  int passwordLogins() const;

private:
  void start();
  void stop();
  const TempDir& _dir;
  uint16_t _port;
  std::string _hostKey, _fingerprint;
  pid_t _pid = -1;
};

}  // namespace ovcoretest
