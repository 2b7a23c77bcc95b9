/*
 * Runs a service main on its own thread while the calling thread turns signals into controls. The
 * dispatcher polls three descriptors: a signalfd for the signals, a wake eventfd that a successful
 * report writes, and a done eventfd written when the service main returns. Controls therefore
 * reach the handler on the dispatcher's thread, while reports may come from the service's thread.
 * The fake host needs no signals or descriptors: it keeps reports in memory and runs the handler
 * on the thread that sends the control.
 */
#include "platform/os/service_host.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/os/atomic_file.h"
#include "platform/os/daemon_service_manager.h"

namespace ovplat {

namespace {

Status notifySystemd(const std::string& socketPath, const std::string& message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict bound leaves at least one zero byte after a path, since address starts out zeroed.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return Error::fromOs(EINVAL);
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // abstract namespace
  // The length covers just the bytes of the name: in the abstract namespace, trailing zeros would
  // count as part of it and address another socket.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath.size());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error::fromErrno();
  ssize_t sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&address), length);
  // The status is built before close, which may change errno.
  Status status = sent < 0 ? Status(Error::fromErrno()) : Status();
  ::close(fd);
  return status;
}

// Shared by two threads: _mutex guards the handler, _accepted is atomic, and _stopPending needs no
// lock because the dispatcher alone touches it.
class SignalHost final : public ServiceHost, public ServiceStatusHandle {
public:
  SignalHost(std::string statusFile, std::string notifySocket, int wakeFd)
      : _statusFile(std::move(statusFile)), _notifySocket(std::move(notifySocket)), _wakeFd(wakeFd) {}

  Result<ServiceStatusHandle*> registerControlHandler(std::string_view, ServiceControlHandler handler) override {
    std::lock_guard lock(_mutex);
    _handler = std::move(handler);
    return static_cast<ServiceStatusHandle*>(this);
  }

  // Writes the status file first, then notifies the socket, and the first failure ends the report.
  // Running sends "STATUS=Running\nREADY=1" as one datagram.
  Status report(const ServiceStatus& status) override {
    Status result;
    if (!_statusFile.empty()) {
      result = writeFileAtomically(_statusFile, std::string(serviceStateName(status.state)) + "\n");
    }
    if (result.ok() && !_notifySocket.empty()) {
      std::string message = "STATUS=" + std::string(serviceStateName(status.state));
      if (status.state == ServiceState::Running) message += "\nREADY=1";
      if (status.state == ServiceState::StopPending) message += "\nSTOPPING=1";
      result = notifySystemd(_notifySocket, message);
    }
    if (result.ok()) {
      // The mask is stored before the wake-up is written. The other way round, the dispatcher
      // could wake, still see the old mask and go back to sleep with a stop pending. After a
      // failed report the old mask stays in force.
      _accepted.store(status.controlsAccepted);
      std::uint64_t one = 1;
      ssize_t ignored = ::write(_wakeFd, &one, sizeof one);
      (void)ignored;
    }
    return result;
  }

  // Delivers a control; a stop is held while the service accepts none.
  void deliver(std::uint32_t control) {
    // Stops that arrive while one is held merge into a single call of the handler.
    if (control == kControlStop) _stopPending = true;
    else call(control);
    deliverPendingStop();
  }

  void deliverPendingStop() {
    if (_stopPending && (_accepted.load() & kAcceptStop)) {
      _stopPending = false;
      call(kControlStop);
    }
  }

private:
  // The handler is copied under the lock and called without it, so a handler that registers
  // another one does not deadlock. Its result code is dropped.
  void call(std::uint32_t control) {
    ServiceControlHandler handler;
    {
      std::lock_guard lock(_mutex);
      handler = _handler;
    }
    if (handler) handler(control, 0);
  }

  std::string _statusFile;
  std::string _notifySocket;
  // Borrowed: run opens and closes it.
  int _wakeFd;
  std::mutex _mutex;
  ServiceControlHandler _handler;
  // Zero until the first successful report, so a stop during early startup is held.
  std::atomic<std::uint32_t> _accepted{0};
  bool _stopPending = false;  // dispatcher thread only
};

}  // namespace

Status SignalServiceDispatcher::run(std::string_view, ServiceMain serviceMain) {
  const char* statusFile = std::getenv(kServiceStatusFileVariable);
  const char* notifySocket = std::getenv("NOTIFY_SOCKET");
  // A variable set to an empty string counts as not set.
  if ((!statusFile || !*statusFile) && (!notifySocket || !*notifySocket)) {
    return Error::fromOs(kServiceNoManagerConnection);
  }

  sigset_t controls;
  ::sigemptyset(&controls);
  ::sigaddset(&controls, SIGTERM);
  ::sigaddset(&controls, SIGINT);
  ::sigaddset(&controls, SIGHUP);
  // A signalfd receives a signal only while it is blocked, and serviceThread inherits this mask.
  // Unblocked in either thread, SIGTERM would take its default action and end the process.
  if (int rc = ::pthread_sigmask(SIG_BLOCK, &controls, nullptr); rc != 0) return Error::fromOs(rc);
  int signals = ::signalfd(-1, &controls, SFD_CLOEXEC);
  if (signals < 0) return Error::fromErrno();
  int wake = ::eventfd(0, EFD_CLOEXEC);
  int done = ::eventfd(0, EFD_CLOEXEC);
  if (wake < 0 || done < 0) {
    // Taken before the closes, which may overwrite errno.
    Error error = Error::fromErrno();
    ::close(signals);
    if (wake >= 0) ::close(wake);
    if (done >= 0) ::close(done);
    return error;
  }

  SignalHost host(statusFile ? statusFile : "", notifySocket ? notifySocket : "", wake);
  std::thread serviceThread([&] {
    serviceMain({}, host);
    std::uint64_t one = 1;
    ssize_t ignored = ::write(done, &one, sizeof one);
    (void)ignored;
  });

  for (;;) {
    pollfd fds[3] = {{signals, POLLIN, 0}, {wake, POLLIN, 0}, {done, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked first, so once the service main is seen to have returned, no waiting signal is
    // passed to its handler.
    if (fds[2].revents) break;
    if (fds[1].revents) {
      // Reading sets the eventfd back to zero; otherwise poll would return at once, again and
      // again. Several reports may fold into one wake-up, which is enough because the latest mask
      // is what gets read.
      std::uint64_t count = 0;
      ssize_t ignored = ::read(wake, &count, sizeof count);
      (void)ignored;
      host.deliverPendingStop();
    }
    if (fds[0].revents) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        host.deliver(info.ssi_signo == SIGHUP ? kControlParamChange : kControlStop);
      }
    }
  }
  // The thread uses host and writes to wake and done, so it must end before they are closed or
  // destroyed.
  serviceThread.join();
  ::close(signals);
  ::close(wake);
  ::close(done);
  return {};
}

Result<ServiceStatusHandle*> FakeServiceHost::registerControlHandler(std::string_view name,
                                                                     ServiceControlHandler handler) {
  std::lock_guard lock(_mutex);
  // A refused registration leaves the earlier name and handler in place.
  if (failRegistration) return Error::fromOs(*failRegistration);
  _name = std::string(name);
  _handler = std::move(handler);
  return static_cast<ServiceStatusHandle*>(this);
}

Status FakeServiceHost::report(const ServiceStatus& status) {
  std::function<void(const ServiceStatus&)> callback;
  {
    std::lock_guard lock(_mutex);
    // Failed reports count too: with failReports {1}, the first and third reports are recorded and
    // the second gets EIO.
    size_t index = _reportCalls++;
    if (std::find(failReports.begin(), failReports.end(), index) != failReports.end()) {
      return Error::fromOs(EIO);
    }
    _reports.push_back(status);
    callback = onReport;
  }
  // Called without the lock, so onReport may itself call reports or sendControl.
  if (callback) callback(status);
  return {};
}

// Runs the handler on the caller's thread, whatever controls the last report accepted; nothing is
// held back as in SignalHost.
std::optional<std::uint32_t> FakeServiceHost::sendControl(std::uint32_t control) {
  ServiceControlHandler handler;
  {
    std::lock_guard lock(_mutex);
    handler = _handler;
  }
  if (!handler) return std::nullopt;
  return handler(control, 0);
}

std::vector<ServiceStatus> FakeServiceHost::reports() const {
  std::lock_guard lock(_mutex);
  return _reports;
}

std::optional<std::string> FakeServiceHost::registeredName() const {
  std::lock_guard lock(_mutex);
  return _name;
}

}  // namespace ovplat
