#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helper/service/hub/helper_server.h"
#include "helper/service/shutdown_signal.h"
#include "platform/os/service_host.h"

namespace ovhelper {

// The owner's account SID, written once by the command line before the service dispatcher
// starts and read by the service main.
void setServiceOwnerSid(std::string sid);
std::optional<std::string> serviceOwnerSid();

struct ServiceParts {
  ovplat::Registry& registry;
  ovplat::PeerAccountLookup& peers;
  CoreOperations& core;
  HelperLog& log;
  // Throws when the runtime cannot be created.
  std::function<std::unique_ptr<HelperRuntime>()> makeRuntime;
  std::function<void(std::uint16_t port)> onServing = {};
  // Claims the right to serve, held until the service main returns; fails while another
  // instance serves. None claims nothing.
  std::function<ovplat::Status()> claimInstance = {};
};

// Answers a control: stop raises the shutdown signal; interrogate is answered; every other
// control is not implemented (120).
std::uint32_t serviceControlHandler(std::uint32_t control, std::uint32_t eventType,
                                    const ShutdownSignal::Sender& shutdown);

// The service's life: registers the control handler, reports start pending, claims the
// instance, runs the server on a new runtime until a stop, and reports stopped (exit code 0
// after a clean stop, 1 after a failure). The start arguments are ignored; without an owner it
// returns at once. Returns the failed claim, the one failure its caller must show (every other
// one is the reported status alone).
ovplat::Status serviceMain(const std::vector<std::string>& arguments, ovplat::ServiceHost& host,
                 const std::optional<std::string>& ownerSid, const ServiceParts& parts);

}  // namespace ovhelper
