// Writes the helper service's packaged systemd unit for its installed path: argv[1] is the
// helper's installed path, argv[2] the unit file to write.

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/os/helper_unit.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: helper_unit_text <installed helper path> <unit file>\n", stderr);
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << ovplat::packagedHelperUnitText(argv[1]);
  return out.good() ? 0 : 1;
}
