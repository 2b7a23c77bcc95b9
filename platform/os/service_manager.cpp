/*
 * Converts service states to and from their names, and plays a service manager in memory. Each of
 * the fake's operations takes the lock, then has takeFailure record the call and hand out a
 * planned failure before any service is looked at, so an injected failure changes no service.
 * Start and stop only enter a pending state; queryStatus is what moves a service on from there,
 * and what finally drops one that was deleted while not stopped. No clock is involved, so a test
 * that never queries sees no progress.
 */
#include "platform/os/service_manager.h"

#include <cerrno>

namespace ovplat {

namespace {

// Must stay in the order of ServiceState, whose values start at 1: Running is 4 and sits at index
// 3.
constexpr std::string_view kStateNames[] = {"Stopped", "StartPending", "StopPending", "Running",
                                            "ContinuePending", "PausePending", "Paused"};

}  // namespace

std::string_view serviceStateName(ServiceState state) {
  auto index = static_cast<std::uint32_t>(state);
  // An enum may hold a number cast from outside, and 0 would wrap round to a huge index below.
  if (index < 1 || index > 7) return "Unknown";
  return kStateNames[index - 1];
}

// The match is exact, case included, and "Unknown" gives none.
std::optional<ServiceState> serviceStateFromName(std::string_view name) {
  for (std::uint32_t i = 0; i < 7; ++i) {
    if (kStateNames[i] == name) return static_cast<ServiceState>(i + 1);
  }
  return std::nullopt;
}

// The caller must hold _mutex. The call is recorded first, so calls() lists failed ones as well. A
// code from failAlways wins and leaves the queue untouched.
std::optional<Error> FakeServiceManager::takeFailure(Op op, std::string call) {
  _calls.push_back(std::move(call));
  if (auto always = _failAlways.find(op); always != _failAlways.end()) return Error::fromOs(always->second);
  auto& queue = _failNext[op];
  if (queue.empty()) return std::nullopt;
  // Queued codes are used up one per call, zeros included: a queue of {0, 5} lets the first call
  // through and fails the second with 5.
  int code = queue.front();
  queue.erase(queue.begin());
  if (code == 0) return std::nullopt;
  return Error::fromOs(code);
}

Status FakeServiceManager::connect() {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::Connect, "connect")) return *failure;
  return {};
}

Status FakeServiceManager::openService(std::string_view name) {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::Open, "open " + std::string(name))) return *failure;
  auto it = _services.find(name);
  if (it == _services.end()) return Error::fromOs(kServiceDoesNotExist);
  if (it->second.markedForDelete) return Error::fromOs(kServiceMarkedForDelete);
  return {};
}

Status FakeServiceManager::createService(const ServiceConfig& config) {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::Create, "create " + config.name)) return *failure;
  // A service marked for deletion still holds its name, so it cannot be created again until a
  // query has dropped it.
  if (_services.find(config.name) != _services.end()) return Error::fromOs(kServiceExists);
  _services.emplace(config.name, Service{config, std::nullopt, ServiceState::Stopped, false, 0});
  return {};
}

Status FakeServiceManager::configureRecovery(std::string_view name, const RecoveryPolicy& policy) {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::ConfigureRecovery, "recovery " + std::string(name))) return *failure;
  auto it = _services.find(name);
  if (it == _services.end()) return Error::fromOs(kServiceDoesNotExist);
  it->second.recovery = policy;
  return {};
}

Status FakeServiceManager::startService(std::string_view name) {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::Start, "start " + std::string(name))) return *failure;
  auto it = _services.find(name);
  if (it == _services.end()) return Error::fromOs(kServiceDoesNotExist);
  if (it->second.markedForDelete) return Error::fromOs(kServiceMarkedForDelete);
  // Anything but Stopped counts as running here, even StopPending.
  if (it->second.state != ServiceState::Stopped) return Error::fromOs(kServiceAlreadyRunning);
  it->second.state = ServiceState::StartPending;
  it->second.pendingQueries = startPendingQueries;
  // Answered after the state has changed, so later queries see the service start although the call
  // failed.
  if (startAnswersAlreadyRunning) return Error::fromOs(kServiceAlreadyRunning);
  return {};
}

// Advances a pending service by one step per call. With pendingQueries at 1 after a start, the
// first query answers StartPending and lowers it to 0, and the second settles and answers Running.
// At 0 the first query settles at once; a negative count matches neither branch and stays pending.
Result<ServiceState> FakeServiceManager::queryStatus(std::string_view name) {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::Query, "query " + std::string(name))) return *failure;
  auto it = _services.find(name);
  if (it == _services.end()) return Error::fromOs(kServiceDoesNotExist);
  Service& service = it->second;
  ServiceState reported = service.state;
  if (service.state == ServiceState::StartPending || service.state == ServiceState::StopPending) {
    if (service.pendingQueries == 0) {
      if (service.state == ServiceState::StartPending) {
        service.state = stopsDuringStartup ? ServiceState::Stopped : ServiceState::Running;
      } else {
        service.state = ServiceState::Stopped;
      }
      reported = service.state;
    } else if (service.pendingQueries > 0) {
      --service.pendingQueries;
    }
  }
  // The query that answers Stopped is the last to find a deleted service. The erase leaves the
  // reference service dangling, hence the separate copy in reported.
  if (reported == ServiceState::Stopped && service.markedForDelete) _services.erase(it);
  return reported;
}

Status FakeServiceManager::stopService(std::string_view name) {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::Stop, "stop " + std::string(name))) return *failure;
  auto it = _services.find(name);
  if (it == _services.end()) return Error::fromOs(kServiceDoesNotExist);
  Service& service = it->second;
  if (service.state == ServiceState::Stopped) return Error::fromOs(kServiceNotActive);
  // A service still starting or already stopping refuses the control, and so does a paused one.
  if (service.state != ServiceState::Running) return Error::fromOs(kServiceCannotAcceptControl);
  service.state = ServiceState::StopPending;
  service.pendingQueries = stopPendingQueries;
  return {};
}

Status FakeServiceManager::deleteService(std::string_view name) {
  std::lock_guard lock(_mutex);
  if (auto failure = takeFailure(Op::Delete, "delete " + std::string(name))) return *failure;
  auto it = _services.find(name);
  if (it == _services.end()) return Error::fromOs(kServiceDoesNotExist);
  if (it->second.markedForDelete) return Error::fromOs(kServiceMarkedForDelete);
  if (it->second.state == ServiceState::Stopped) {
    _services.erase(it);
  } else {
    // The entry stays, so it can still be queried and stopped, while open, start and a second
    // delete answer kServiceMarkedForDelete.
    it->second.markedForDelete = true;
  }
  return {};
}

void FakeServiceManager::failNext(Op op, int code, int times) {
  std::lock_guard lock(_mutex);
  // Appends to what is already queued; a count of zero or less adds nothing.
  for (int i = 0; i < times; ++i) _failNext[op].push_back(code);
}

void FakeServiceManager::failAlways(Op op, int code) {
  std::lock_guard lock(_mutex);
  _failAlways[op] = code;
}

// Replaces a service of the same name, where createService would refuse. The key is copied out
// before service is moved from.
void FakeServiceManager::addService(Service service) {
  std::lock_guard lock(_mutex);
  std::string name = service.config.name;
  _services[name] = std::move(service);
}

std::optional<FakeServiceManager::Service> FakeServiceManager::service(std::string_view name) const {
  std::lock_guard lock(_mutex);
  auto it = _services.find(name);
  if (it == _services.end()) return std::nullopt;
  // A copy, so later calls do not change what the test holds.
  return it->second;
}

void FakeServiceManager::reset() {
  std::lock_guard lock(_mutex);
  _services.clear();
  _failNext.clear();
  _failAlways.clear();
  _calls.clear();
  // These defaults repeat the initializers in the class and must change with them.
  startPendingQueries = 1;
  stopPendingQueries = 1;
  stopsDuringStartup = false;
  startAnswersAlreadyRunning = false;
}

std::vector<std::string> FakeServiceManager::calls() const {
  std::lock_guard lock(_mutex);
  return _calls;
}

}  // namespace ovplat
