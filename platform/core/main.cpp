// HarbexCore: the proxy core. `HarbexCore PIPE [--pipe-owner UID]`: PIPE is the address of the
// program's pipe; the process serving it must run as UID (by default the core's own account).

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include <charconv>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "platform/core/lib/control/core.h"

namespace {

std::optional<uid_t> parseUid(std::string_view text) {
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > uid_t(-1) - 1) return std::nullopt;
  return static_cast<uid_t>(value);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's UBSan checks the dynamic type behind each virtual call or polymorphic
// member use, from a cache of the pairs it has seen or else by copying the object's vtable
// through a pipe it opens. With no descriptor left that copy fails and a sound object is
// reported ("invalid vptr"); the core meets its descriptor limit on purpose (accept's EMFILE),
// and the first system error a run builds at runtime is often that one. Each error category,
// and the exception type asio throws them in, is seen once here, while descriptors are free.
void seeErrorCategories() {
  volatile int code = EINTR;  // not folded at compile time: the checks run
  const boost::system::error_category* categories[] = {
      &boost::system::system_category(), &boost::system::generic_category(), &boost::asio::error::get_misc_category(),
      &boost::asio::error::get_netdb_category(), &boost::asio::error::get_addrinfo_category()};
  for (const auto* category : categories) {
    const boost::system::error_code ec(code, *category);
    [[maybe_unused]] volatile bool seen = ec == boost::asio::error::no_descriptors || !ec.message().empty();
  }
  try {
    boost::throw_exception(boost::system::system_error(boost::system::error_code(code, boost::system::system_category())));
  } catch (const boost::system::system_error& e) {
    [[maybe_unused]] volatile bool seen = e.code().failed() && e.what() != nullptr;
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::optional<uid_t> pipeOwner;
  if (argc == 4 && std::string_view(argv[2]) == "--pipe-owner") pipeOwner = parseUid(argv[3]);
  if (argc != 2 && !pipeOwner) {
    std::fprintf(stderr, "usage: %s PIPE [--pipe-owner UID]\n", ovplat::core::kCoreName);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
#if defined(__SANITIZE_ADDRESS__)
  seeErrorCategories();
#endif
  // Each tunnel takes two descriptors: the usual soft limit of 1024 would hold about 500.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  try {
    boost::asio::io_context io(1);
    ovplat::core::Core core(io);
    core.connect(ovplat::core::pipeAddressPath(argv[1]), pipeOwner);
    io.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", ovplat::core::kCoreName, e.what());
    return 1;
  }
  return 0;
}
