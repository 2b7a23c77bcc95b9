#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "helper/service/hub/helper_routes.h"

namespace ovhelper {

// Records what reaches the core operations and answers with fixed replies; can be made to
// fail abnormally.
class FakeCoreOperations final : public CoreOperations {
public:
  Reply pingCore(const std::string& coreSha256) override {
    record("ping " + coreSha256);
    if (throwOnPing) throw std::runtime_error("ping exploded");
    return pingReply(std::filesystem::path("/opt/helper/OstrelVeltraHelperService"));
  }
  Reply startManagedCore(const StartParams& params) override {
    record("start " + params.address + " " + params.sessionId);
    if (beforeStart) beforeStart();
    if (throwOnStart) throw std::runtime_error("start exploded");
    return jsonReply(200, "{\"sessionId\":\"" + params.sessionId + "\",\"pid\":42}");
  }
  Reply stopManagedCore(const StopParams& params) override {
    record("stop " + params.sessionId);
    if (throwOnStop) throw std::runtime_error("stop exploded");
    return jsonReply(200, "{\"sessionId\":\"" + params.sessionId + "\",\"stopped\":true}");
  }
  ovplat::Status terminateForShutdown() override {
    record("terminate");
    if (failTermination) return ovplat::Error("Core did not exit after termination");
    return {};
  }

  bool managesCore() const override { return static_cast<bool>(holdsSocket); }
  bool coreHoldsSocket(unsigned long inode) const override { return holdsSocket && holdsSocket(inode); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
  }

  bool throwOnPing = false;
  bool throwOnStart = false;
  bool throwOnStop = false;
  bool failTermination = false;
  // Runs inside start, on the blocking pool, before it answers.
  std::function<void()> beforeStart;
  // Set: a core is managed, and its processes hold the sockets this answers true for.
  std::function<bool(unsigned long inode)> holdsSocket;

private:
  void record(std::string call) {
    std::lock_guard lock(_mutex);
    _calls.push_back(std::move(call));
  }
  mutable std::mutex _mutex;
  std::vector<std::string> _calls;
};

}  // namespace ovhelper
