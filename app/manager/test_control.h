#pragma once

// A headless control of the running program for the end-to-end tests, off unless the
// environment variable OV_TEST_CONTROL_SOCKET names a socket path (never offered to users).
// Only processes of this user are served. One JSON object per line each way:
//
//   {"id": 1, "command": "addProfile", "url": "http://127.0.0.1:8080/sub"}
//   {"id": 1, "ok": true, "result": {...}}     or     {"id": 1, "ok": false, "error": "..."}
//
// Commands: "status", "addProfile" {url}, "profiles", "apply" {force}, "listen" {on},
// "groups", "select" {group, proxy}, "httpSegment" {on} (offers the page's HTTP segment),
// "delay" {proxy, url, timeout}, "connections",
// "traffic", "systemProxy" {on}, "window" (its on-top, maximized, full-screen and visible
// flags), "glass" {ask} (whether the program loader made its context, fragment programs run
// and the glass program is loaded; asks for it unless ask is false), "quit".
// Each calls the program's own actions or the core handler; "quit" answers first, then the
// program runs its exit.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "app/common/json.h"

class QLocalServer;
class QLocalSocket;

namespace ov {

class DesktopStart;

inline constexpr const char* kTestControlVariable = "OV_TEST_CONTROL_SOCKET";

class TestControl final : public QObject {
 public:
  // `quit` starts the program's exit once the reply to "quit" is written.
  TestControl(DesktopStart& bootstrap, std::function<void()> quit);
  ~TestControl() override;

  // Listens when the variable names a path; false when it is unset or the path cannot be used.
  bool listen();

  // One command's answer (the "result"); throws with the error's text.
  QCoro::Task<Json> perform(Json command);

 private:
  void accept();
  void serve(QLocalSocket* socket);
  QCoro::Task<void> answer(QLocalSocket* socket, QByteArray line);

  DesktopStart& _bootstrap;
  std::function<void()> _quit;
  QLocalServer* _server = nullptr;
};

}  // namespace ov
