/*
 * Verifies, launches, watches and ends a single core process on behalf of a session. A start first
 * ends the previous core, then checks the executable's folder, digest and library folders, finds
 * the owner's pipe, launches from the sealed copy and hands the core's stderr to an output thread.
 * That thread logs lines until the output ends and then checks whether the core exited by itself.
 * The slot is guarded by _mutex, while the thread list and a small copy of the core's identity
 * have locks of their own, taken after _mutex where both are held. Routes and rules a core left
 * are removed once its exit has been seen.
 */
#include "helper/core/managed_core.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "helper/core/core_file.h"
#include "helper/core/elf_search_path.h"
#include "helper/core/owner_pipe.h"
#include "platform/native/pipe_path.h"
#include "platform/os/cgroup_jobs.h"
#include "platform/core/lib/tun/auto_route.h"
#include "platform/os/peer_account.h"
#include "helper/service/utf8.h"

namespace ovhelper {

namespace {

// Gives nothing both for an unknown uid and for a failed lookup, which includes an entry too large
// for the buffer; the caller then refuses the start.
std::optional<gid_t> primaryGroupOf(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return found->pw_gid;
}

}  // namespace

namespace {

Reply withProtocolHeader(Reply reply) {
  reply.headers.emplace_back(std::string(kProtocolHeader), std::string(kProtocolVersion));
  return reply;
}

// The reason is left out when empty. A stop with no core gives
// {"sessionId":"...","stopped":false,"reason":"notRunning"}.
Reply stopReply(unsigned status, const std::string& sessionId, bool stopped, std::string_view reason) {
  std::string body = "{\"sessionId\":" + jsonString(sessionId) + ",\"stopped\":" + (stopped ? "true" : "false");
  if (!reason.empty()) body += ",\"reason\":" + jsonString(reason);
  body += "}";
  return jsonReply(status, std::move(body));
}

}  // namespace

ManagedCoreSlot::ManagedCoreSlot(CoreSettings settings, ovplat::ProcessLauncher& launcher, HelperLog& log,
                                 ovplat::Clock& clock, ThreadStarter startThread)
    : _settings(std::move(settings)),
      _launcher(launcher),
      _log(log),
      _clock(clock),
      _startThread(std::move(startThread)),
      _cancel(::eventfd(0, EFD_CLOEXEC)) {
  // An empty starter stands for plain std::thread; passing another lets a caller decide how, or
  // whether, the thread starts.
  if (!_startThread) {
    _startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
  if (!_cancel.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

// The core is ended first, then the output threads are woken and joined. _mutex must be free again
// before the joins, because a thread in its final check takes it and would otherwise never finish.
ManagedCoreSlot::~ManagedCoreSlot() {
  {
    std::lock_guard lock(_mutex);
    _slot.reset();
    recordIdentity();
  }
  // The flag stops a thread in its exit polling and the eventfd wakes one blocked in poll. Nobody
  // reads the eventfd, so it stays readable for every thread and one write is enough.
  _cancelled = true;
  std::uint64_t one = 1;
  ssize_t ignored = ::write(_cancel.get(), &one, sizeof one);
  (void)ignored;
  std::lock_guard lock(_threadsMutex);
  for (auto& output : _threads) output.thread.join();
}

// Compares the caller's digest with the configured one and tests that the core file opens for
// reading. The file is not hashed here; that happens at a start. No lock is taken, so a ping does
// not wait for a start in progress.
Reply ManagedCoreSlot::pingCore(const std::string& coreSha256) {
  if (coreSha256 != _settings.expectedSha256) {
    _log.appendLogLine("Helper ping rejected a Core SHA256 mismatch");
    return withProtocolHeader(errorReply(409, "coreSha256Mismatch", "Core SHA256 mismatch"));
  }
  auto helper = _settings.helperExecutable();
  std::optional<ovplat::Error> failure;
  if (!helper) {
    failure = helper.error();
  } else if (auto core = helperCorePath(helper.value()); !core) {
    failure = core.error();
  } else {
    int fd = ::open(core->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failure = ovplat::Error::fromErrno();
    else ::close(fd);
  }
  if (failure) {
    _log.appendLogLine("Helper ping failed: " + failure->text());
    return pingReply(*failure);
  }
  return pingReply(helper.value());
}

std::vector<std::string> defaultPipeFolders(uid_t uid) {
  std::vector<std::string> folders = {ovplat::native::pipeFolder("/run/user/" + std::to_string(uid), uid)};
  // A relative value is ignored, as it would depend on the helper's working folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    folders.push_back(ovplat::native::pipeFolder(runtime, uid));
  }
  folders.push_back(ovplat::native::pipeFolder("", uid));
  return folders;
}

// Both parameters are checked before the lock and before the running core is touched, so an
// invalid request leaves that core alone. After that the old core is ended before the new one is
// verified: a start refused later leaves no core running.
Reply ManagedCoreSlot::startManagedCore(const StartParams& params) {
  if (!isValidCoreAddress(params.address)) return errorReply(400, "invalidRequest", "invalid Core address");
  if (!isValidSessionId(params.sessionId)) return errorReply(400, "invalidRequest", "invalid Core session ID");

  std::lock_guard lock(_mutex);
  // Reaps threads of earlier cores here, so the list does not grow with each start.
  joinFinishedThreads();
  if (ovplat::Status released = terminateManagedCore(); !released) {
    _log.appendLogLine("Helper could not release the managed Core: " + released.error().text());
    return errorReply(500, "coreStopFailed", released.error().text());
  }

  // Verify the bytes, then run exactly those bytes: a sealed copy that no writer of the file
  // can change between the check and the exec.
  auto verificationFailed = [](const ovplat::Error& error) {
    return errorReply(409, "coreVerificationFailed", error.text());
  };
  auto helper = _settings.helperExecutable();
  if (!helper) return verificationFailed(helper.error());
  auto corePath = helperCorePath(helper.value());
  if (!corePath) return verificationFailed(corePath.error());
  if (ovplat::Status guarded = checkOnlyRootCanWrite(*corePath, _settings.trustedOwner); !guarded) {
    return verificationFailed(guarded.error());
  }
  ovplat::UniqueFd coreFile(::open(corePath->c_str(), O_RDONLY | O_CLOEXEC));
  if (!coreFile.valid()) return verificationFailed(ovplat::Error::fromErrno());
  auto sealed = sealedCopyOf(coreFile.get(), std::string(kCoreFileName).c_str());
  if (!sealed) return verificationFailed(sealed.error());
  // From here on coreFile is the sealed copy; the hash, the library check and the launch all use
  // this one descriptor.
  coreFile = std::move(sealed.value());
  auto digest = sha256OfFile(coreFile.get());
  if (!digest) return verificationFailed(digest.error());
  // Puts the copy's offset back to its start before the launch. The library check in between reads
  // by position and does not move it.
  if (::lseek(coreFile.get(), 0, SEEK_SET) != 0) return verificationFailed(ovplat::Error::fromErrno());
  if (digest.value() != _settings.expectedSha256) {
    return verificationFailed(ovplat::Error("Core executable SHA256 mismatch"));
  }
  // The digest covers the executable alone: no library it loads may come from a folder that
  // another account could fill.
  if (ovplat::Status libraries = checkLibrarySearchFolders(coreFile.get(), corePath->parent_path(), _settings.trustedOwner);
      !libraries) {
    return verificationFailed(libraries.error());
  }

  // A core the service runs as root must reach the owner's program, never a socket another
  // account put where root would look: only a socket the owner owns in a folder only the owner
  // can write is handed on, with the owner's uid, which the core checks against the pipe's peer.
  const std::optional<uid_t> owner = _settings.pipeOwner ? _settings.pipeOwner() : std::optional<uid_t>(::geteuid());
  std::vector<std::string> refusedPipes;
  // An unknown owner gives an error result without a folder being searched. The return below
  // therefore also guarantees that every later use of *owner has a value.
  auto pipe = owner ? findOwnerPipe(params.address, *owner,
                                    _settings.pipeFolders ? _settings.pipeFolders(*owner) : defaultPipeFolders(*owner),
                                    &refusedPipes)
                    : ovplat::Result<std::string>(ovplat::Error(std::string(kNoOwnerPipe)));
  if (!pipe) {
    for (const std::string& reason : refusedPipes) _log.appendLogLine("Helper refused a pipe: " + reason);
    return errorReply(409, "pipeNotFound", pipe.error().text());
  }

  ovplat::LaunchSpec spec;
  spec.program = corePath.value();
  spec.programFd = coreFile.get();
  spec.arguments = {pipe.value(), std::string(kPipeOwnerArgument), std::to_string(*owner)};
  // Root runs the core as the owner (whose files it reads and writes), with CAP_NET_ADMIN alone
  // of root's rights for its TUN mode.
  spec.netAdminOnly = true;
  // Only root can switch accounts, and a root owner needs no switch. In the other cases
  // spec.account stays unset and the core runs as the helper's own account.
  if (::geteuid() == 0 && *owner != 0) {
    const std::optional<gid_t> group = primaryGroupOf(*owner);
    if (!group) return errorReply(500, "processLaunchFailed", "the account " + std::to_string(*owner) + " has no entry in the user database");
    spec.account = std::pair{*owner, *group};
  }
  // Kept outside the slot because the cleanup needs the uid after the slot has been emptied.
  _coreAccount = spec.account ? spec.account->first : ::geteuid();
  spec.workingDirectory = corePath->parent_path();
  ovplat::LaunchResult launched = _launcher.launch(spec);
  if (auto* failed = std::get_if<ovplat::LaunchError>(&launched)) {
    const std::string text = failed->error.text();
    // A failed confinement gets its own error code, apart from a program that could not be
    // launched. Either way the slot was emptied above and stays empty.
    if (failed->stage == ovplat::LaunchStage::Confinement) {
      _log.appendLogLine("Helper could not confine the Core: " + text);
      return errorReply(500, "internalError", "Core confinement failed: " + text);
    }
    _log.appendLogLine(text);
    return errorReply(500, "processLaunchFailed", text, failed->error.osCode());
  }
  auto process = std::move(std::get<std::unique_ptr<ovplat::ChildProcess>>(launched));
  const pid_t pid = process->pid();

  // Without its output thread the core would be unobserved: it is ended again (by destroying
  // `process`) and the start fails.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The pipe end sits in a shared_ptr because std::function needs a copyable callable and the
  // descriptor can only be moved. The thread may run before _slot is filled below; its final check
  // waits for _mutex, held here until the return, and so finds the new core. `done` is set last,
  // when the thread no longer needs any lock.
  std::thread reader = _startThread(
      [this, done, session = params.sessionId, pipe = std::make_shared<ovplat::UniqueFd>(process->takeStderr())] {
        readCoreOutput(session, std::move(*pipe));
        *done = true;
      });
  {
    std::lock_guard threadsLock(_threadsMutex);
    _threads.push_back(OutputThread{std::move(reader), done});
  }

  _slot = ManagedCore{std::move(process), params.sessionId};
  recordIdentity();
  return jsonReply(200, "{\"sessionId\":" + jsonString(params.sessionId) + ",\"pid\":" + std::to_string(pid) + "}");
}

// Stopping when nothing runs is a success with "stopped" false, so a repeated stop does no harm.
// An id of another session gets 409 and leaves the core running.
Reply ManagedCoreSlot::stopManagedCore(const StopParams& params) {
  if (!isValidSessionId(params.sessionId)) return errorReply(400, "invalidRequest", "invalid Core session ID");
  std::lock_guard lock(_mutex);
  if (!_slot) return stopReply(200, params.sessionId, false, "notRunning");
  if (_slot->sessionId != params.sessionId) return stopReply(409, params.sessionId, false, "sessionMismatch");
  if (ovplat::Status stopped = terminateManagedCore(); !stopped) {
    _log.appendLogLine("Helper could not stop the managed Core: " + stopped.error().text());
    return errorReply(500, "coreStopFailed", stopped.error().text());
  }
  return stopReply(200, params.sessionId, true, {});
}

ovplat::Status ManagedCoreSlot::terminateForShutdown() {
  std::lock_guard lock(_mutex);
  return terminateManagedCore();
}

// Asks the core to end and polls for its exit every 20 ms for up to 1500 ms, about 75 polls, with
// _mutex held throughout. On a timeout or a failed wait the slot stays filled, so the core is
// still recorded and a later stop or start tries again.
ovplat::Status ManagedCoreSlot::terminateManagedCore() {
  if (!_slot) return {};
  _slot->process->terminate();
  const auto deadline = _clock.now() + kTerminationWait;
  for (;;) {
    auto exited = _slot->process->tryWait();
    if (!exited) return exited.error();
    if (exited.value()) {
      // Emptied before the cleanup, which expects that no core runs and could be using the routes.
      _slot.reset();
      recordIdentity();
      removeTunLeftovers();
      return {};
    }
    if (_clock.now() >= deadline) return ovplat::Error("Core did not exit after termination");
    _clock.sleepFor(kPollInterval);
  }
}

// A carriage return is dropped only if the line was kept whole; in a cut line the last kept byte
// is not the line's end. Example: "ready\r" has size and total 6 and is logged as "ready".
void ManagedCoreSlot::logOutputLine(std::string& line, std::size_t total, bool endsInCr) {
  // The line holds at most kMaxLineBytes + 1 of its `total` bytes; the log cuts what is over.
  if (endsInCr && line.size() == total) line.pop_back();
  _log.appendLogLine(std::move(line));
  line.clear();
}

// Works in two stages: it reads and logs lines until the output ends, fails or is not valid UTF-8,
// then waits a limited time for the core's exit so that an end nobody asked for is logged and
// cleaned up.
void ManagedCoreSlot::readCoreOutput(const std::string& sessionId, ovplat::UniqueFd pipe) {
  std::vector<char> buffer(kReadBufferBytes);
  // Of a longer line only its first bytes are kept; all of it is still read and checked.
  constexpr std::size_t kKept = HelperLog::kMaxLineBytes + 1;
  std::string line;
  std::size_t total = 0;
  bool endsInCr = false;
  Utf8Validator validator;
  // Set only at a real end of the output. After a read error or invalid text the unfinished line
  // is dropped instead of logged.
  bool atEnd = false;
  for (bool reading = true; reading;) {
    pollfd fds[2] = {{pipe.get(), POLLIN, 0}, {_cancel.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the pipe, so destruction is not held up by a core that still has output
    // waiting.
    if (fds[1].revents) return;
    ssize_t n = ::read(pipe.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (n == 0) {
      atEnd = true;
      break;
    }
    std::string_view chunk(buffer.data(), static_cast<size_t>(n));
    while (!chunk.empty()) {
      size_t eol = chunk.find('\n');
      std::string_view segment = chunk.substr(0, eol);
      chunk = eol == std::string_view::npos ? std::string_view() : chunk.substr(eol + 1);
      // The validator keeps its state between segments, so a character split over two reads is
      // still accepted. Invalid text ends the reading, and the exit check below still follows.
      if (!validator.feed(segment)) {
        reading = false;
        break;
      }
      // An empty segment leaves the flag alone: when one read ends in "\r" and the next begins
      // with "\n", the carriage return still counts as part of the line ending.
      if (!segment.empty()) endsInCr = segment.back() == '\r';
      total += segment.size();
      // Adds only what still fits. With kKept - 3 bytes held, a segment of 10 bytes adds 3; the
      // inner min keeps the subtraction from going below zero. `total` still counts all 10.
      line.append(segment.substr(0, std::min(segment.size(), kKept - std::min(line.size(), kKept))));
      if (eol == std::string_view::npos) break;
      // A line feed in the middle of a multi-byte character makes the line invalid.
      if (!validator.complete()) {
        reading = false;
        break;
      }
      logOutputLine(line, total, endsInCr);
      total = 0;
      endsInCr = false;
      validator.reset();
    }
  }
  // A last line without a line feed is a line too; a carriage return at its end stays.
  if (atEnd && total > 0 && validator.complete()) logOutputLine(line, total, false);
  pipe.reset();

  // The output can end before the process does, so its exit is polled for a limited time. A core
  // that closed stderr and runs on stays in the slot, but its later exit is not noticed by this
  // thread.
  const auto deadline = _clock.now() + kTerminationWait;
  while (!_cancelled) {
    {
      std::lock_guard lock(_mutex);
      // A stop or a newer start may have taken the slot in the meantime; that core is no concern
      // of this thread. The lock is released between polls so that those calls can get in.
      if (!_slot || _slot->sessionId != sessionId) return;
      auto exited = _slot->process->tryWait();
      if (!exited) return;
      if (exited.value()) {
        _log.appendLogLine("Core exited on its own: " + exitStatusText(*exited.value()));
        _slot.reset();
        recordIdentity();
        removeTunLeftovers();
        return;
      }
    }
    if (_clock.now() >= deadline) return;
    _clock.sleepFor(kPollInterval);
  }
}

// Does nothing until a core has been prepared for launch, since the uid decides which state folder
// and whose leftovers are meant.
void ManagedCoreSlot::removeTunLeftovers() {
  if (!_coreAccount) return;
  const uid_t uid = *_coreAccount;
  const std::string dir = _settings.tunStateDir.empty() ? ovplat::core::tun::stateDirFor(uid) : _settings.tunStateDir;
  // Failures are logged and not passed on: the core has already ended, and an exception leaving an
  // output thread would terminate the helper.
  try {
    const int removed = ovplat::core::tun::removeLeftoversIn(dir, uid);
    if (removed > 0) _log.appendLogLine("Helper removed " + std::to_string(removed) + " routes and rules the Core left");
  } catch (const std::exception& e) {
    _log.appendLogLine(std::string("Helper could not remove what the Core's TUN mode left: ") + e.what());
  }
}

// The caller holds _mutex, which is harmless here: a thread whose `done` is set has finished its
// locked work, so the join returns soon. Unfinished threads are left for a later start.
void ManagedCoreSlot::joinFinishedThreads() {
  std::lock_guard lock(_threadsMutex);
  for (auto it = _threads.begin(); it != _threads.end();) {
    if (*it->done) {
      it->thread.join();
      it = _threads.erase(it);
    } else {
      ++it;
    }
  }
}

// Must follow every change of _slot, or the peer check would go on judging by a core that has
// ended.
void ManagedCoreSlot::recordIdentity() {
  std::lock_guard lock(_identityMutex);
  if (!_slot) _identity.reset();
  else _identity = Identity{_slot->process->pid(), _slot->process->cgroup()};
}

bool ManagedCoreSlot::managesCore() const {
  std::lock_guard lock(_identityMutex);
  return _identity.has_value();
}

// Copies the identity under its lock and searches the processes without it, so a slow search does
// not hold up a start or stop that records a change.
bool ManagedCoreSlot::coreHoldsSocket(unsigned long inode) const {
  std::optional<Identity> identity;
  {
    std::lock_guard lock(_identityMutex);
    identity = _identity;
  }
  if (!identity) return false;
  // The core and everything it started: its cgroup, else its descendants.
  std::vector<pid_t> processes;
  if (identity->cgroup) processes = ovplat::CgroupJobs::processes(*identity->cgroup);
  // Added in either case, so the core itself is checked even if its cgroup listing comes back
  // empty.
  processes.push_back(identity->pid);
  if (!identity->cgroup) {
    for (pid_t descendant : ovplat::descendantsOf(identity->pid)) processes.push_back(descendant);
  }
  for (pid_t pid : processes) {
    if (ovplat::processHoldsSocket(pid, inode)) return true;
  }
  return false;
}

// Takes _mutex, unlike managesCore, and so can wait for as long as a start or stop takes.
std::optional<std::pair<std::string, pid_t>> ManagedCoreSlot::managed() const {
  std::lock_guard lock(_mutex);
  if (!_slot) return std::nullopt;
  return std::make_pair(_slot->sessionId, _slot->process->pid());
}

std::size_t ManagedCoreSlot::runningOutputThreads() const {
  std::lock_guard lock(_threadsMutex);
  std::size_t running = 0;
  // A finished thread is not counted, even while it still waits in the list to be joined.
  for (const auto& output : _threads) running += *output.done ? 0 : 1;
  return running;
}

}  // namespace ovhelper
