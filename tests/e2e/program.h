#pragma once

// The built program as a user runs it (OstrelVeltra with libapp.so, liborvane_api.so and
// HarbexCore beside it), on the suite's own X server, in a private home; driven through its
// test-only control socket. Ended by its pid.

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ove2e {

using Json = nlohmann::json;

// Whether the process is still there (a zombie counts as gone).
bool processAlive(pid_t pid);
// Resident memory of a process in KiB, 0 when unknown.
long residentKiB(pid_t pid);
double monotonicSeconds();

class Program {
public:
  // `home` holds the data, config and runtime folders of this user; `programFolder` the
  // program with its libraries and core (the build's by default); `environment` adds
  // variables ("NAME=value") to the program's own.
  explicit Program(std::string home, std::string programFolder = {}, std::vector<std::string> environment = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void start();
  // Sends one command and waits (up to `seconds`) for its answer; throws on a failed answer.
  Json call(Json command, int seconds = 180);
  // `call` that answers whether the command succeeded, and the error text when not.
  std::pair<bool, std::string> attempt(Json command, int seconds = 180);
  // Waits for the program's own end; its exit status, or -1 when it did not end in time.
  int waitForExit(int seconds);
  // The program's log so far (its standard error).
  std::string log() const;
  bool logHas(const std::string& part) const { return log().find(part) != std::string::npos; }

  pid_t pid() const { return _pid; }
  const std::string& dataFolder() const { return _data; }
  // The desktop settings file gsettings writes for this home.
  std::string desktopSettingsFile() const { return _home + "/config/glib-2.0/settings/keyfile"; }

private:
  void connectControl(int seconds);
  std::string readLine(int seconds);

  std::string _home;
  std::string _programFolder;
  std::vector<std::string> _environment;
  std::string _data;
  std::string _socket;
  std::string _logFile;
  pid_t _pid = -1;
  int _fd = -1;
  int _nextId = 0;
  std::string _buffer;
  Json _lastResult;
};

}  // namespace ove2e
