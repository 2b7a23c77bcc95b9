// The plain YAML reader on arbitrary bytes: it gives a value or a YamlFormatException, nothing
// else, and whatever it gives is a valid JSON value (its texts valid UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/common/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const ov::Json value = ov::loadPlainYamlUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    // dump throws on invalid UTF-8: a text the reader made that no JSON writer can carry.
    (void)value.dump();
  } catch (const ov::YamlFormatException&) {
  }
  return 0;
}
