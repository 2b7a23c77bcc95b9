/*
 * Serves line-based JSON commands on a local socket, so that another process can drive the running
 * program. startTestControl keeps a TestControl only when listen succeeds; from then on the event
 * loop drives it. accept filters connections by user, serve cuts the input into lines, and answer
 * parses a line, awaits perform and writes the reply. perform reports failure by throwing, and
 * answer turns that into the error text. serve does not await the answers, so commands sent back
 * to back can overlap and be answered out of order; the echoed id tells the replies apart.
 */
#include "app/manager/test_control.h"
#include "app/manager/test_control_start.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/record.h"
#include "app/enum/navigation.h"
#include "app/core/desktop/core_service.h"
#include "app/database/copies/profiles_copy.h"
#include "app/features/connection/http_segment_flag.h"
#include "app/manager/desktop_start.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/actions/system.h"
#include "app/models/common/tracker_info.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/setup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "platform/os/peer_account.h"
#include "toolkit/host/gl_fragment_program.h"

namespace ov {

namespace {

// A line longer than this is no command of ours.
constexpr qsizetype kMaxLine = 64 * 1024;

// Needs an existing container. perform checks this once for the commands that rely on it, and
// "status" asks again before its own reads.
ProviderContainer& container() { return globalState().container(); }

// Throws when the argument is absent or no string; the message reaches the client as the reply's
// error.
QString textOf(const Json& command, const char* key) {
  if (!command.contains(key) || !command[key].is_string())
    throw std::runtime_error(std::string("missing text argument \"") + key + "\"");
  return fromUtf8(command[key].get<std::string>());
}

// Gives an empty array while there is no profiles object yet. "fileExists" is no part of the
// record: it is looked up on disk at each call, so a client can tell a stored profile from one
// whose file is there.
Json profilesJson(DesktopStart& bootstrap) {
  Json list = Json::array();
  if (!bootstrap.profiles()) return list;
  for (const Profile& p : bootstrap.profiles()->value()) {
    Json entry = toJson(p);
    entry["fileExists"] = QFileInfo::exists(appPath().getProfilePath(p.id));
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

// The caller owns the control, and destroying it closes the socket and removes its file. A control
// that could not listen is destroyed before null is returned.
std::unique_ptr<QObject> startTestControl(DesktopStart& bootstrap, std::function<void()> quit) {
  auto control = std::make_unique<TestControl>(bootstrap, std::move(quit));
  if (control->listen()) return control;
  return nullptr;
}

TestControl::TestControl(DesktopStart& bootstrap, std::function<void()> quit)
    : _bootstrap(bootstrap), _quit(std::move(quit)) {}

TestControl::~TestControl() {
  if (_server) {
    // Read before close, which clears the server's name.
    const QString path = _server->fullServerName();
    _server->close();
    QFile::remove(path);
  }
}

bool TestControl::listen() {
  const QByteArray path = qgetenv(kTestControlVariable);
  if (path.isEmpty()) return false;
  // Only a path that is free: an existing file is never replaced.
  struct stat st {};
  // lstat does not follow links, so even a symbolic link that points nowhere counts as taken.
  if (::lstat(path.constData(), &st) == 0) {
    commonPrint().log(QStringLiteral("Test control: the socket path is taken"), LogLevel::warning);
    return false;
  }
  // The control is the server's parent, so the plain pointer needs no delete.
  _server = new QLocalServer(this);
  // Has to be set before listen, which creates the socket with these access rights.
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!_server->listen(QString::fromLocal8Bit(path))) {
    commonPrint().log(QStringLiteral("Test control: cannot listen: ") + _server->errorString(), LogLevel::warning);
    return false;
  }
  connect(_server, &QLocalServer::newConnection, this, &TestControl::accept);
  commonPrint().log(QStringLiteral("Test control listening"));
  return true;
}

void TestControl::accept() {
  // Drains the queue, since several connections can be waiting when the signal arrives.
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    const auto uid = ovplat::unixSocketPeerUid(int(socket->socketDescriptor()));
    // A peer whose user cannot be determined is turned away like one of another user.
    if (!uid || *uid != ::geteuid()) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    serve(socket);
  }
}

// The socket deletes itself on disconnect. An unfinished line stays in its buffer until a later
// readyRead brings the rest.
void TestControl::serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    while (socket->canReadLine()) {
      // One byte more than the limit is read so that an overlong line shows itself: 65537 bytes
      // are refused, while 65536 with the newline are still served.
      const QByteArray line = socket->readLine(kMaxLine + 1);
      if (line.size() > kMaxLine) {
        socket->abort();
        return;
      }
      // The returned task is dropped on purpose: the coroutine has already started and finishes by
      // itself.
      answer(socket, line.trimmed());
    }
    // Bounds input that never sends a newline, which the loop above would not see.
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
  });
}

QCoro::Task<void> TestControl::answer(QLocalSocket* socket, QByteArray line) {
  // The client may disconnect while the command runs, which deletes the socket; the guard then
  // reads as null and no reply is written.
  QPointer<QLocalSocket> guard(socket);
  Json reply = Json::object();
  Json command;
  std::string error;
  bool quitting = false;
  try {
    command = Json::parse(line.constData(), line.constData() + line.size());
    if (!command.is_object()) throw std::runtime_error("a command is a JSON object");
    // Set before the command name is read, so a name of the wrong type is still answered with the
    // id. A line that does not parse gets a reply without one.
    reply["id"] = command.value("id", Json());
    quitting = command.value("command", "") == "quit";
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error.empty()) {
    // An exception inside perform is stored in its task and comes out at the co_await, which is
    // why only that stands in the try block.
    auto performing = perform(command);
    Json result;
    try {
      result = co_await std::move(performing);
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Null when the command failed.
    reply["result"] = std::move(result);
  }
  reply["ok"] = error.empty();
  if (!error.empty()) reply["error"] = error;
  if (guard) {
    guard->write(QByteArray::fromStdString(reply.dump()) + '\n');
    guard->flush();
    // Waits up to 2000 ms for the reply to leave, because the exit that follows could otherwise
    // cut it off.
    if (quitting) guard->waitForBytesWritten(2000);
  }
  // Runs even when the client has gone in the meantime.
  if (quitting && error.empty()) _quit();
}

// Compares the name with one command after the other; a name that matches none falls through to
// the throw at the end. A missing or wrongly typed argument throws as well.
QCoro::Task<Json> TestControl::perform(Json command) {
  const std::string name = command.value("command", "");
  // Without a container only "status" and "quit" work, so a client can still learn why the start
  // failed and end the program.
  if (!globalState().hasContainer() && name != "status" && name != "quit")
    throw std::runtime_error("start-up failed: " + toUtf8(_bootstrap.failure().value_or(QString())));
  // Null only without a container, and the commands that use it are not reached then.
  auto handler = globalState().hasContainer() ? container().read(coreHandlerProvider) : nullptr;

  // The fields from "coreStatus" to "isStart" are absent, not null, while there is no container.
  if (name == "status") {
    Json status = Json::object();
    status["startupFailure"] = _bootstrap.failure() ? Json(toUtf8(*_bootstrap.failure())) : Json();
    const CoreLease lease = coreService().lifecycle().liveLease();
    // 0 stands for no live core.
    status["corePid"] = lease ? lease->pid() : 0;
    status["coreCalls"] = coreService().rpcClient().callsSent();
    if (globalState().hasContainer()) {
      status["coreStatus"] = toUtf8(enumName(container().read(coreStatusProvider)));
      const auto reason = container().read(coreStopReasonProvider);
      status["stopReason"] = reason ? Json(toUtf8(*reason)) : Json();
      const auto current = container().read(currentProfileIdProvider);
      status["currentProfileId"] = current ? Json(*current) : Json();
      status["mixedPort"] = container().read(patchClashConfigProvider).mixedPort;
      status["isStart"] = container().read(isStartProvider);
    }
    status["appliedConfigMd5"] = globalState().appliedConfigMd5 ? Json(toUtf8(*globalState().appliedConfigMd5)) : Json();
    status["pid"] = qint64(::getpid());
    status["heapTrims"] = _bootstrap.heapTrims();
    status["heapReleases"] = _bootstrap.heapReleases();
    co_return status;
  }
  if (name == "addProfile") {
    auto adding = container().read(profilesActionProvider)->addProfileFromLink(textOf(command, "url"));
    co_await std::move(adding);
    co_return profilesJson(_bootstrap);
  }
  if (name == "profiles") co_return profilesJson(_bootstrap);
  // The reply says only that the id was set; it does not wait for the profile to be applied.
  if (name == "currentProfile") {
    // As a tap on the card picks it: the change of the current profile applies it.
    container().notifier(currentProfileIdProvider).setValue(command.at("profile").get<qint64>());
    co_return Json(true);
  }
  if (name == "deleteProfile") {
    // at throws when "profile" is missing, so no default id can be deleted by mistake.
    auto deleting = container().read(profilesActionProvider)->deleteProfile(command.at("profile").get<qint64>());
    co_await std::move(deleting);
    co_return profilesJson(_bootstrap);
  }
  if (name == "page") {
    const auto page = enumFromName<PageLabel>(command.value("page", ""));
    if (!page) throw std::runtime_error("no page \"" + command.value("page", "") + "\"");
    container().notifier(currentPageLabelProvider).setValue(*page);
    co_return Json(true);
  }
  if (name == "httpSegment") {
    // "on" defaults to true here and in "listen" and "systemProxy", so the bare command switches
    // on.
    container().notifier(httpSegmentFlagProvider).setValue(command.value("on", true));
    co_return Json(true);
  }
  if (name == "apply") {
    auto applying = container().read(setupActionProvider)->applyProfile(command.value("force", false));
    const bool applied = co_await std::move(applying);
    // A false result has to become an exception, since "ok" in the reply depends on nothing else.
    if (!applied) throw std::runtime_error("the profile was not applied (see the log)");
    co_return Json(true);
  }
  if (name == "listen") {
    auto switching = container().read(setupActionProvider)->setRunning(command.value("on", true));
    const bool switched = co_await std::move(switching);
    if (!switched) throw std::runtime_error("the proxy was not switched (see the log)");
    co_return Json(true);
  }
  if (name == "groups") {
    auto reading = handler->getProxies();
    const ProxiesData data = co_await std::move(reading);
    Json groups = Json::array();
    // Follows the order of data.all and keeps the entries that have an "all" member; names without
    // an entry are skipped.
    for (const QString& groupName : data.all) {
      const Json* description = data.proxies.find(groupName);
      if (description && description->contains("all")) groups.push_back(*description);
    }
    co_return groups;
  }
  if (name == "select") {
    const QString group = textOf(command, "group"), proxy = textOf(command, "proxy");
    auto changing = handler->changeProxy(ChangeProxyParams{group, proxy});
    const ChangeProxyResult result = co_await std::move(changing);
    if (!result.changed) throw std::runtime_error("not changed: " + toUtf8(result.message));
    // Recorded only after the core has confirmed the change, so the stored selection never names a
    // proxy it refused here.
    container().read(profilesActionProvider)->updateCurrentSelectedMap(group, proxy);
    co_return toJson(result);
  }
  if (name == "delay") {
    TestDelayParams params{textOf(command, "proxy"), textOf(command, "url"), command.value("timeout", qint64(5000))};
    auto testing = handler->testDelay(params);
    const Delay delay = co_await std::move(testing);
    co_return toJson(delay);
  }
  if (name == "connections") {
    // The list itself: a model answering Json would read as no answer.
    auto reading = handler->getConnectionsWith([](const QList<TrackerInfo>& list) { return list; });
    const QList<TrackerInfo> connections = co_await std::move(reading);
    Json out = Json::array();
    for (const TrackerInfo& t : connections) out.push_back(toJson(t));
    co_return out;
  }
  if (name == "traffic") {
    auto reading = handler->getTotalTraffic(false);
    const Traffic total = co_await std::move(reading);
    co_return toJson(total);
  }
  // The four flags are read one after the other, so a window that changes meanwhile can give a
  // mixed picture.
  if (name == "window") {
    // The window's own flags as the native library reads them.
    auto& api = OrvaneLib::instance().api();
    Json flags = Json::object();
    flags["alwaysOnTop"] = co_await api.windowIsAlwaysOnTop();
    flags["maximized"] = co_await api.windowIsMaximized();
    flags["fullScreen"] = co_await api.windowIsFullScreen();
    flags["visible"] = co_await api.windowIsVisible();
    co_return flags;
  }
  if (name == "glass") {
    // Whether glass runs its program in this process: the program loader has made its context
    // (read before anything here asks), fragment programs can run here (a context could be
    // made), and the glass program has been compiled. Unless "ask" is false, this asks for the
    // program as a pane does: the first ask makes the context; the program arrives through the
    // event loop.
    static const char kProbe = 0;
    tk::FragmentProgramLoader& loader = tk::FragmentProgramLoader::instance();
    // Null for any other kind of loader, and "context" is then false.
    const auto* gl = dynamic_cast<const tk::GlFragmentProgramLoader*>(&loader);
    Json glass = Json::object();
    glass["context"] = gl && gl->hasContext();
    if (command.value("ask", true)) {
      // False means that the program is not there yet at this ask; a client repeats the command to
      // see it arrive.
      glass["loaded"] = tavik::GlassProgram::request(&kProbe, [] {}) != nullptr;
      glass["programs"] = loader.isAvailable();
    }
    co_return glass;
  }
  // The exit starts once this answer is written.
  if (name == "quit") co_return Json(true);
  if (name == "systemProxy") {
    const bool on = command.value("on", true);
    // updateSystemProxy takes no target state, so it is called only when the setting differs from
    // the wanted one; repeating a command changes nothing.
    if (container().read(networkSettingProvider).systemProxy != on) container().read(systemActionProvider)->updateSystemProxy();
    co_return Json(true);
  }
  throw std::runtime_error("unknown command \"" + name + "\"");
}

}  // namespace ov
