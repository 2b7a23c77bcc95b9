#include "platform/os/error.h"

#include <cerrno>
#include <cstring>

namespace ovplat {

namespace {

// The service manager's own codes have no entry in the C library's message table.
const char* serviceCodeMessage(int code) {
  switch (code) {
    case kServiceAlreadyRunning: return "the service is already running";
    case kServiceDoesNotExist: return "no such service is installed";
    case kServiceCannotAcceptControl: return "the service cannot accept a control now";
    case kServiceNotActive: return "the service is not running";
    case kServiceNoManagerConnection: return "the process was not started by a service manager";
    case kServiceMarkedForDelete: return "the service is marked for deletion";
    case kServiceExists: return "the service is already installed";
    default: return nullptr;
  }
}

}  // namespace

std::string osErrorText(int code) {
  std::string message;
  if (const char* own = serviceCodeMessage(code)) {
    message = own;
  } else {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in the buffer.
    message = strerror_r(code, buffer, sizeof buffer);
  }
  return message + " (os error " + std::to_string(code) + ")";
}

Error::Error(std::string text, std::optional<int> osCode) : _text(std::move(text)), _osCode(osCode) {}

Error Error::fromOs(int code) { return Error(osErrorText(code), code); }

Error Error::fromErrno() { return fromOs(errno); }

Error Error::context(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

Error Error::context(std::string outer) && {
  _causes.insert(_causes.begin(), std::move(_text));
  _text = std::move(outer);
  return std::move(*this);
}

}  // namespace ovplat
