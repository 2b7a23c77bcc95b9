// HarbexCore: the proxy core. Its one argument is the address of the program's pipe.

#include <boost/asio/io_context.hpp>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/core/lib/core.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PIPE\n", ovplat::core::kCoreName);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // Each tunnel takes two descriptors: the usual soft limit of 1024 would hold about 500.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  try {
    boost::asio::io_context io(1);
    ovplat::core::Core core(io);
    core.connect(ovplat::core::pipeAddressPath(argv[1]));
    io.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", ovplat::core::kCoreName, e.what());
    return 1;
  }
  return 0;
}
