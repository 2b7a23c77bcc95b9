// Read, write what was read, read that again: the second reading equals the first. The writer may
// refuse a document only with a YamlWriteException (keys that would collide once written).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/common/yaml_reader.h"
#include "app/common/yaml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::Json first;
  try {
    first = ov::loadPlainYamlUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ov::YamlFormatException&) {
    return 0;
  }
  std::string written;
  try {
    written = ov::writeYamlUtf8(first);
  } catch (const ov::YamlWriteException&) {
    return 0;
  }
  ov::Json second;
  try {
    second = ov::loadPlainYamlUtf8(written);
  } catch (const ov::YamlFormatException& e) {
    std::fprintf(stderr, "written text does not read back: %s\n%s\n", e.what(), written.c_str());
    std::abort();
  }
  // NaN never equals itself; compare the dumps, which write NaN as null on both sides.
  if (second != first && second.dump() != first.dump()) {
    std::fprintf(stderr, "read back differently:\n%s\n%s\n%s\n", first.dump().c_str(), written.c_str(),
                 second.dump().c_str());
    std::abort();
  }
  // The QString path writes the same text.
  if (ov::writeYaml(first) != QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size()))) {
    std::fprintf(stderr, "QString path differs:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
